#pragma once
// The sample skin's gifts from files: an animated WebP and a Lottie document, both drawn or written
// here, and the gifts.xml that names them.

#include <string>
#include <vector>

namespace skingen {

/// The kinds the sample gifts play (see the README).
constexpr int kHeartsKind = 1000101;
constexpr int kCrownKind = 1000102;

struct GiftFile {
  std::string name;  // in the gifteffect folder
  std::vector<unsigned char> bytes;
};

/// hearts.webp, crown.json, crown_face.png and gifts.xml; throws on an encoder failure.
std::vector<GiftFile> make_file_gifts();

}  // namespace skingen
