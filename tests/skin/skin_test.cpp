// Runs giftfx-skingen (twice) into a folder of the build tree and checks what giftfx will
// load from it: exactly the expected files, each decodable, sized for the 1000 x 700 stage
// layouts the effects use, clear where the screen or the avatar must show, and the same
// bytes on every run.
//
// CTest runs every test case in a process of its own; so that a dozen processes don't each
// draw the whole skin twice, the first one generates under a lock and the others reuse its
// output for as long as the generator executable is the same file.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "effects/gift_manifest.h"
#include "kit/animation_decode.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStageW = 1000;
constexpr int kStageH = 700;

const std::set<std::string> kSkinFiles = {
    "giftsendbg.webp", "hot1.webp", "hot2.webp", "hot3.webp", "hot4.webp", "hot5.webp", "hot6.webp",
    "hot7.webp", "hot8.webp", "car1.webp", "car2.webp", "car3.webp", "car1_light.webp", "car2_light.webp",
    "car3_light.webp", "car1_t1.webp", "car2_t1.webp", "car3_t1.webp", "castle.webp", "castle_cloud1.webp",
    "castle_cloud2.webp", "castle_shine.webp", "castle_light.png", "yhbg.webp", "yh01.webp", "yh02.webp",
    "yh03.webp", "yh04.webp", "yh05.webp", "f01.webp", "f02.webp", "f03.webp", "f04.webp", "f05.webp",
    "f06.webp", "cloud.webp", "plane.webp", "sea.webp", "sea2.webp", "sea3.webp", "ship.webp",
    "ship_light1.png", "ship_light2.png"};
// Double-density art: twice the width and height of the picture of the same name without "@2x".
const std::set<std::string> kDoubleDensityFiles = {"giftsendbg@2x.webp", "hot1@2x.webp", "hot2@2x.webp",
                                                   "hot3@2x.webp",       "hot4@2x.webp", "hot5@2x.webp",
                                                   "hot6@2x.webp",       "hot7@2x.webp", "hot8@2x.webp"};
// The sample gifts from files, beside the pictures.
const std::set<std::string> kFileGiftFiles = {"gifts.xml", "hearts.webp", "crown.json", "crown_face.png"};

struct Image {
  int w = 0;
  int h = 0;
  std::vector<unsigned char> rgba;  // straight alpha

  int alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + 3]; }
  double luma(int x, int y) const {
    const unsigned char* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
    return (0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]) / 255.0;
  }
};

std::vector<unsigned char> read_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::optional<Image> decode_webp(const std::vector<unsigned char>& bytes) {
  Image img;
  uint8_t* px = WebPDecodeRGBA(bytes.data(), bytes.size(), &img.w, &img.h);
  if (px == nullptr) return std::nullopt;
  img.rgba.assign(px, px + static_cast<size_t>(img.w) * static_cast<size_t>(img.h) * 4);
  WebPFree(px);
  return img;
}

std::optional<Image> decode_png(const std::vector<unsigned char>& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  png.format = PNG_FORMAT_RGBA;
  Image img;
  img.w = static_cast<int>(png.width);
  img.h = static_cast<int>(png.height);
  img.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return img;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

std::optional<Image> decode_jpeg(const std::vector<unsigned char>& bytes) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  Image img;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  img.w = static_cast<int>(info.output_width);
  img.h = static_cast<int>(info.output_height);
  img.rgba.resize(static_cast<size_t>(img.w) * static_cast<size_t>(img.h) * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = img.rgba.data() + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(img.w) * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return img;
}

std::optional<Image> decode(const fs::path& p) {
  const std::vector<unsigned char> bytes = read_bytes(p);
  const std::string ext = p.extension().string();
  if (ext == ".webp") return decode_webp(bytes);
  if (ext == ".png") return decode_png(bytes);
  if (ext == ".jpg") return decode_jpeg(bytes);
  return std::nullopt;
}

int run_generator(const std::string& args) {
  const std::string cmd = std::string("'") + GIFTFX_SKINGEN + "' " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A path as one shell word. Built by appending: GCC 12 at -O2 warns falsely (-Wrestrict) on "'" + s + "'".
std::string quoted(const fs::path& path) {
  std::string word = "'";
  word += path.string();
  word += '\'';
  return word;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

/// Identifies one build of the generator: its size and modification time.
std::string generator_key() {
  struct stat st {};
  if (stat(GIFTFX_SKINGEN, &st) != 0) return "missing";
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

class SkinTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::path(GIFTFX_BINARY_DIR) / "tests" / "skin" / "generated";
    fs::create_directories(root_.parent_path());
    const int lock = open((root_.string() + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    const fs::path marker = root_ / "runs.txt";
    const std::string key = generator_key();
    std::string stored_key;
    std::ifstream(marker) >> stored_key >> first_status_ >> second_status_;
    if (stored_key != key) {
      std::error_code ec;
      fs::remove_all(root_, ec);
      first_status_ = run_generator(quoted(root_ / "a"));
      second_status_ = run_generator(quoted(root_ / "b"));
      std::ofstream(marker) << key << " " << first_status_ << " " << second_status_ << "\n";
    }
    if (lock >= 0) close(lock);
    images_ = new std::map<std::string, Image>();
    if (first_status_ != 0) return;
    for (const std::string& name : kSkinFiles) {
      if (auto img = decode(dir() / name)) (*images_)[name] = std::move(*img);
    }
  }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(first_status_, 0) << "giftfx-skingen failed"; }

  static fs::path dir() { return root_ / "a" / "SkinRes" / "RoomRes" / "gifteffect"; }
  static const Image& img(const std::string& name) {
    auto it = images_->find(name);
    if (it == images_->end()) throw std::runtime_error(name + " did not decode");
    return it->second;
  }

  static inline fs::path root_;
  static inline int first_status_ = -1;
  static inline int second_status_ = -1;
  static inline std::map<std::string, Image>* images_ = nullptr;
};

TEST_F(SkinTest, WritesExactlyTheSkinFilesAndTheyAllDecodeWithAlpha) {
  std::set<std::string> expected = kSkinFiles;
  expected.insert(kFileGiftFiles.begin(), kFileGiftFiles.end());
  expected.insert(kDoubleDensityFiles.begin(), kDoubleDensityFiles.end());
  EXPECT_EQ(names_in(dir()), expected);
  for (const std::string& name : kDoubleDensityFiles) {
    const std::optional<Image> twice = decode(dir() / name);
    ASSERT_TRUE(twice) << name << " does not decode";
    const Image& once = img(name.substr(0, name.find('@')) + ".webp");
    EXPECT_EQ(twice->w, 2 * once.w) << name;
    EXPECT_EQ(twice->h, 2 * once.h) << name;
  }
  for (const std::string& name : kSkinFiles) {
    ASSERT_TRUE(images_->count(name)) << name << " does not decode";
    const Image& i = img(name);
    EXPECT_GT(i.w, 0) << name;
    EXPECT_GT(i.h, 0) << name;
    if (name.ends_with(".webp")) {
      const std::vector<unsigned char> bytes = read_bytes(dir() / name);
      WebPBitstreamFeatures features;
      ASSERT_EQ(WebPGetFeatures(bytes.data(), bytes.size(), &features), VP8_STATUS_OK) << name;
      EXPECT_TRUE(features.has_alpha) << name;
      EXPECT_FALSE(features.has_animation) << name;
    }
  }
}

TEST_F(SkinTest, SampleAvatarsIncludeAPngAndAJpegOfSquareFaces) {
  const fs::path avatars = root_ / "a" / "samples" / "avatars";
  int png = 0, jpeg = 0;
  for (const std::string& name : names_in(avatars)) {
    const auto a = decode(avatars / name);
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(a->w, a->h) << name;
    EXPECT_GE(a->w, 64) << name;
    png += name.ends_with(".png");
    jpeg += name.ends_with(".jpg");
  }
  EXPECT_GE(png, 1);
  EXPECT_GE(jpeg, 1);
}

TEST_F(SkinTest, TwoRunsWriteIdenticalBytes) {
  ASSERT_EQ(second_status_, 0);
  for (const fs::path& sub : {fs::path("SkinRes/RoomRes/gifteffect"), fs::path("samples/avatars")}) {
    const std::set<std::string> names = names_in(root_ / "a" / sub);
    ASSERT_EQ(names, names_in(root_ / "b" / sub));
    for (const std::string& n : names) {
      EXPECT_EQ(read_bytes(root_ / "a" / sub / n), read_bytes(root_ / "b" / sub / n)) << n;
    }
  }
}

TEST_F(SkinTest, SubjectsHaveClearCorners) {
  // Everything but the stage-wide clouds, seas and glow stands free on the screen.
  for (const std::string& name : kSkinFiles) {
    if (name.starts_with("sea") || name.find("cloud") != std::string::npos || name == "yhbg.webp") continue;
    const Image& i = img(name);
    for (auto [x, y] : {std::pair{0, 0}, {i.w - 1, 0}, {0, i.h - 1}, {i.w - 1, i.h - 1}}) {
      EXPECT_EQ(i.alpha(x, y), 0) << name << " at " << x << "," << y;
    }
  }
}

TEST_F(SkinTest, BannerLeavesTheAvatarCircleClearAndDarkensTheTextRoom) {
  const Image& b = img("giftsendbg.webp");
  EXPECT_GE(b.w, 200);
  EXPECT_GE(b.h, 44);  // text lines start at y 4 and 22, about 15 px each
  EXPECT_LE(b.w, kStageW);
  for (int y = 0; y < 41; ++y) {
    for (int x = 0; x < 41; ++x) {
      if (std::hypot(x + 0.5 - 20.5, y + 0.5 - 20.5) <= 18.0) {
        ASSERT_EQ(b.alpha(x, y), 0) << x << "," << y;
      }
    }
  }
  // White and yellow text must stay readable over any screen.
  for (auto [x, y] : {std::pair{60, 12}, {140, 12}, {200, 30}, {60, 30}}) {
    EXPECT_GE(b.alpha(x, y), 120) << x << "," << y;
    EXPECT_LT(b.luma(x, y), 0.35) << x << "," << y;
  }
}

TEST_F(SkinTest, BalloonsStayOnStageAtTheirRestPoints) {
  const int rest[8][2] = {{365, 20}, {590, 38}, {312, 101}, {492, 144}, {300, 452}, {631, 207}, {634, 495}, {327, 228}};
  for (int i = 0; i < 8; ++i) {
    const std::string name = "hot" + std::to_string(i + 1) + ".webp";
    const Image& b = img(name);
    EXPECT_LE(rest[i][0] + b.w, kStageW) << name;
    EXPECT_LE(rest[i][1] + b.h, kStageH) << name;
    EXPECT_GE(b.w, 70) << name;
    EXPECT_LE(b.w, 160) << name;
  }
}

struct CarCase {
  int n;
  double x, y, scale;  // where and how large the car stands
  int stop_dx, stop_dy, light_dx, light_dy;
};

const CarCase kCars[] = {
    {1, 84, 214, 1.04f, 111, 112, 131, 31},
    {2, 276, 261, 1.0, 48, 101, 223, 73},
    {3, 324, 336, 1.0, 277, 91, 0, 44},
};

TEST_F(SkinTest, StandingCarsFitTheStageAndTheirLightsFlashOnTheCar) {
  for (const CarCase& c : kCars) {
    const std::string n = "car" + std::to_string(c.n);
    const Image& car = img(n + ".webp");
    const int w = static_cast<int>(static_cast<float>(car.w) * static_cast<float>(c.scale));
    const int h = static_cast<int>(static_cast<float>(car.h) * static_cast<float>(c.scale));
    EXPECT_GE(c.x, 0) << n;
    EXPECT_LE(c.x + w, kStageW) << n;
    EXPECT_LE(c.y + h, kStageH) << n;
    // The light overlay's hottest pixel (bright and opaque) must fall on the car.
    const Image& light = img(n + "_light.webp");
    double best = -1;
    int bx = 0, by = 0;
    for (int y = 0; y < light.h; ++y) {
      for (int x = 0; x < light.w; ++x) {
        const double v = light.alpha(x, y) * light.luma(x, y);
        if (v > best) best = v, bx = x, by = y;
      }
    }
    const int cx = static_cast<int>((c.light_dx + bx) / c.scale);
    const int cy = static_cast<int>((c.light_dy + by) / c.scale);
    ASSERT_TRUE(cx >= 0 && cx < car.w && cy >= 0 && cy < car.h) << n << " flash lands off the picture";
    EXPECT_GT(car.alpha(cx, cy), 200) << n << " flash lands at " << cx << "," << cy << " off the body";
    for (const char* overlay : {"_light.webp", "_t1.webp"}) {
      const Image& o = img(n + overlay);
      const int ox = static_cast<int>(c.x) + (std::string(overlay) == "_t1.webp" ? c.stop_dx : c.light_dx);
      const int oy = static_cast<int>(c.y) + (std::string(overlay) == "_t1.webp" ? c.stop_dy : c.light_dy);
      EXPECT_LE(ox + o.w, kStageW) << n << overlay;
      EXPECT_LE(oy + o.h, kStageH) << n << overlay;
    }
  }
}

TEST_F(SkinTest, CastleFitsBetweenItsCloudsWithAClearFramedWindow) {
  const Image& front = img("castle_cloud1.webp");
  const Image& back = img("castle_cloud2.webp");
  const Image& castle = img("castle.webp");
  EXPECT_EQ(front.w, kStageW);
  EXPECT_EQ(back.w, kStageW);
  // The back cloud is drawn only while half the front cloud is less than its height.
  EXPECT_GT(back.h, front.h / 2);
  const int base = kStageH - front.h / 2;
  EXPECT_GE(base - castle.h, 0) << "castle top off the stage";
  EXPECT_LE(castle.w, kStageW);
  EXPECT_GT(castle.h, 283);
  // Window square (190,213)-(260,283): clear inside, framed all round.
  for (int y = 213; y < 283; ++y) {
    for (int x = 190; x < 260; ++x) {
      if (std::hypot(x + 0.5 - 225, y + 0.5 - 248) <= 32.0) {
        ASSERT_EQ(castle.alpha(x, y), 0) << x << "," << y;
      }
    }
  }
  for (int k = 0; k < 16; ++k) {
    const double a = k * 2 * M_PI / 16;
    EXPECT_EQ(castle.alpha(static_cast<int>(225 + 40 * std::cos(a)), static_cast<int>(248 + 40 * std::sin(a))), 255);
  }
  // The avatar shows from 229 visible castle rows on, hanging up to 54 rows below the
  // base line there: the front cloud must hide it.
  const int wx = (kStageW - castle.w) / 2 + 190;
  for (int y = front.h / 2; y < front.h / 2 + 54; ++y) {
    for (int x = wx; x < wx + 70; x += 5) EXPECT_GE(front.alpha(x, y), 250) << x << "," << y;
  }
}

TEST_F(SkinTest, CastleLightAndShineSitOnTheStage) {
  const Image& light = img("castle_light.png");
  EXPECT_GT(light.w, 440);
  EXPECT_GT(light.h, 54);
  const int pivot_x = kStageW - light.w - 60 + 440;
  EXPECT_GE(pivot_x, 0);
  EXPECT_LT(pivot_x, kStageW);
  EXPECT_GT(light.alpha(440, 54), 200) << "the beams start at the pivot";
  const Image& shine = img("castle_shine.webp");
  EXPECT_LE(shine.w, kStageW);
  EXPECT_LE(200 + shine.h, kStageH);
}

TEST_F(SkinTest, FireworksFitAroundTheirPoints) {
  const Image& bg = img("yhbg.webp");
  EXPECT_LE(67 + bg.w, kStageW);
  EXPECT_LE(bg.h, kStageH);
  double sum = 0;
  for (int y = 0; y < bg.h; ++y) {
    for (int x = 0; x < bg.w; ++x) sum += bg.alpha(x, y);
  }
  EXPECT_LT(sum / (bg.w * bg.h), 0.35 * 255) << "the night glow must let the screen show";
  const int rest[5][2] = {{266, 177}, {682, 142}, {500, 129}, {622, 282}, {387, 221}};
  for (int i = 0; i < 5; ++i) {
    const std::string id = std::to_string(i + 1);
    const Image& r = img("yh0" + id + ".webp");
    EXPECT_LE(rest[i][0] + r.w, kStageW);
    EXPECT_LE(rest[i][1] + r.h, kStageH);
    // The head, where the burst will centre, is at the top-left corner.
    int head = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) head = std::max(head, r.alpha(x, y));
    }
    EXPECT_GE(head, 250) << "yh0" << id;
    const Image& f = img("f0" + id + ".webp");
    EXPECT_GE(std::max(f.w, f.h), 200);
    EXPECT_LE(std::max(f.w, f.h), 320);
    EXPECT_GE(rest[i][0] - f.w / 2, 0);
    EXPECT_LE(rest[i][0] + f.w / 2, kStageW);
    EXPECT_GE(rest[i][1] - f.h / 2, 0);
  }
  const Image& big = img("f06.webp");
  EXPECT_GE(220 - big.h / 2, 0);
  EXPECT_LE(505 + big.w / 2, kStageW);
}

TEST_F(SkinTest, PlaneAndShipFitAtTheirLargest) {
  const Image& cloud = img("cloud.webp");
  EXPECT_EQ(cloud.w, kStageW);
  EXPECT_LE(cloud.h, kStageH);
  const Image& plane = img("plane.webp");
  EXPECT_LE(268 + static_cast<int>(static_cast<float>(plane.w) * 1.62f), kStageW);
  EXPECT_LE(288 + static_cast<int>(static_cast<float>(plane.h) * 1.62f), kStageH);
  const Image& sea = img("sea.webp");
  for (const char* s : {"sea.webp", "sea2.webp", "sea3.webp"}) {
    EXPECT_EQ(img(s).w, kStageW) << s;
    EXPECT_EQ(img(s).h, sea.h) << s;
  }
  const Image& ship = img("ship.webp");
  EXPECT_LE(250 + static_cast<int>(static_cast<float>(ship.w) * 1.5f), kStageW);
  EXPECT_LE(285 + static_cast<int>(static_cast<float>(ship.h) * 1.5f), kStageH);
  // Half-size ship at (100, 260): its hull must reach down into the sea, not float above it.
  EXPECT_GT(260 + ship.h / 2, kStageH - sea.h);
  for (const char* l : {"ship_light1.png", "ship_light2.png"}) {
    const Image& light = img(l);
    EXPECT_GT(light.h, 200) << l;
    EXPECT_GT(light.alpha(light.w / 2, 200), 200) << l << ": the beam starts at the pivot";
    const int px = std::max(light.w, light.h) / 2 + light.w / 2 + light.w / 2;
    const int py = (light.h / 2) / 2 + 200;
    EXPECT_LT(px, kStageW) << l;
    EXPECT_LT(py, kStageH) << l;
  }
}

/// The highest alpha in the rectangle [x0, x1) x [y0, y1).
int max_alpha(const Image& i, int x0, int y0, int x1, int y1) {
  int m = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) m = std::max(m, i.alpha(x, y));
  }
  return m;
}

TEST_F(SkinTest, StageWideArtMeltsIntoTheScreen) {
  // The plane's cloud scrolls up and left by up to 33: its last column and row end up inside
  // the stage, and its column 33 at the stage's left edge. It must be clear there and only
  // wisps in the 34 columns and rows before its right and bottom edges.
  const Image& cloud = img("cloud.webp");
  EXPECT_LE(max_alpha(cloud, cloud.w - 1, 0, cloud.w, cloud.h), 2);
  EXPECT_LE(max_alpha(cloud, 0, cloud.h - 1, cloud.w, cloud.h), 2);
  EXPECT_LE(max_alpha(cloud, 0, 0, 34, cloud.h), 2);
  EXPECT_LE(max_alpha(cloud, cloud.w - 34, 0, cloud.w, cloud.h), 64);
  EXPECT_LE(max_alpha(cloud, 0, cloud.h - 34, cloud.w, cloud.h), 64);
  // Cloud banks rise or scroll with their top row on the stage: no billow is cut there.
  for (const char* name : {"cloud.webp", "castle_cloud1.webp", "castle_cloud2.webp"}) {
    EXPECT_LE(max_alpha(img(name), 0, 0, img(name).w, 1), 2) << name;
  }
  // Without its clouds the castle stands on mist, not on a cut.
  const Image& castle = img("castle.webp");
  EXPECT_LE(max_alpha(castle, 0, castle.h - 4, castle.w, castle.h), 32);
  // The night glow is clear 40 px inside its top and sides, and never darkens a white
  // screen by more than 35 % over any 50 x 50 patch.
  const Image& bg = img("yhbg.webp");
  EXPECT_EQ(max_alpha(bg, 0, 0, bg.w, 40), 0);
  EXPECT_EQ(max_alpha(bg, 0, 0, 40, bg.h), 0);
  EXPECT_EQ(max_alpha(bg, bg.w - 40, 0, bg.w, bg.h), 0);
  double worst = 0;
  for (int y0 = 0; y0 + 50 <= bg.h; y0 += 25) {
    for (int x0 = 0; x0 + 50 <= bg.w; x0 += 25) {
      double dark = 0;
      for (int y = y0; y < y0 + 50; ++y) {
        for (int x = x0; x < x0 + 50; ++x) dark += bg.alpha(x, y) / 255.0 * (1.0 - bg.luma(x, y));
      }
      worst = std::max(worst, dark / 2500);
    }
  }
  EXPECT_LT(worst, 0.35);
  // The sea's horizon fades in over tens of rows, and the sea is solid below it between
  // its melting sides.
  for (const char* s : {"sea.webp", "sea2.webp", "sea3.webp"}) {
    const Image& sea = img(s);
    EXPECT_LE(max_alpha(sea, 0, 0, sea.w, 1), 2) << s;
    EXPECT_LE(max_alpha(sea, 0, 20, sea.w, 21), 96) << s;
    int solid = 255;
    for (int x = 80; x < sea.w - 80; ++x) solid = std::min(solid, sea.alpha(x, 100));
    EXPECT_EQ(solid, 255) << s;
  }
}

enum Side { kLeft, kRight, kBottom };

struct EdgeArt {
  const char* name;
  std::vector<Side> sides;  // the sides that lie on the stage's edges
};

// The pictures laid along the stage's edges. The back cloud's bottom stands behind the
// front cloud, 90 rows above the stage's bottom.
const EdgeArt kEdgeArt[] = {
    {"castle_cloud1.webp", {kLeft, kRight, kBottom}}, {"castle_cloud2.webp", {kLeft, kRight}},
    {"cloud.webp", {kLeft, kRight, kBottom}},         {"sea.webp", {kLeft, kRight, kBottom}},
    {"sea2.webp", {kLeft, kRight, kBottom}},          {"sea3.webp", {kLeft, kRight, kBottom}},
};

TEST_F(SkinTest, ArtAlongTheStageEdgesMeltsAlongWanderingLines) {
  // The window's edge must not show as a cut: the outermost column or row on the edge is
  // clear, and the line where the picture reaches half its density wanders instead of
  // running parallel to the edge. It is measured on the lines across the side where the
  // picture is dense 220 pixels in (or halfway across).
  for (const EdgeArt& art : kEdgeArt) {
    const Image& i = img(art.name);
    for (Side side : art.sides) {
      const int lines = side == kBottom ? i.w : i.h;
      const int depth = side == kBottom ? i.h : i.w;
      // The pixel `d` in from the edge on line `k` across it.
      auto at = [&](int k, int d) {
        if (side == kLeft) return i.alpha(d, k);
        if (side == kRight) return i.alpha(i.w - 1 - d, k);
        return i.alpha(k, i.h - 1 - d);
      };
      const int inside = std::min(220, depth / 2);
      int edge = 0, nearest = depth, farthest = 0, measured = 0;
      for (int k = 0; k < lines; ++k) {
        edge = std::max(edge, at(k, 0));
        const int whole = at(k, inside);
        if (whole < 200) continue;
        int d = 0;
        while (2 * at(k, d) < whole) ++d;
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        ++measured;
      }
      const char* where = side == kLeft ? " left" : side == kRight ? " right" : " bottom";
      EXPECT_LE(edge, 2) << art.name << where;
      EXPECT_GE(measured, 20) << art.name << where;
      EXPECT_GE(farthest - nearest, 10) << art.name << where << ": half dense from " << nearest << " to " << farthest;
    }
  }
}

TEST_F(SkinTest, BannerSitsInClearSkyWhileTheShipPauses) {
  // The ship pauses at (178, 273) at 1.02 with the banner (centred, top 260) over it: the
  // ship's pixels under the banner must be clear, but for the foremast's tip (x 392), where
  // light 1 turns.
  const Image& ship = img("ship.webp");
  const Image& banner = img("giftsendbg.webp");
  const double scale = 1.02;
  const int left = kStageW / 2 - banner.w / 2;
  const int x0 = static_cast<int>(std::ceil((left - 178) / scale));
  const int x1 = static_cast<int>((left + banner.w - 178) / scale);
  const int y1 = static_cast<int>((260 + banner.h - 273) / scale);
  ASSERT_GT(x1, x0);
  EXPECT_LE(max_alpha(ship, x0, 0, 383, y1 + 1), 4);
  EXPECT_LE(max_alpha(ship, 402, 0, x1 + 1, y1 + 1), 4);
}

TEST(SkinGeneratorTest, RefusesBadArgumentsAndUnwritableFolders) {
  EXPECT_EQ(run_generator(""), 2);
  EXPECT_EQ(run_generator("a b c"), 2);
  EXPECT_EQ(run_generator("--bogus"), 2);
  EXPECT_EQ(run_generator("--sheet x.png --background plaid"), 2);
  EXPECT_EQ(run_generator("--sheet x.png --colour desktop"), 2);
  // A folder that can't be made: its parent is a regular file.
  const fs::path file = fs::temp_directory_path() / ("giftfx-skin-file-" + std::to_string(getpid()));
  std::ofstream(file) << "x";
  EXPECT_EQ(run_generator(quoted(file / "out")), 1);
  fs::remove(file);
}

}  // namespace

TEST_F(SkinTest, SampleFileGiftsPassTheManifestCheckAndDecodeEveryFrame) {
  std::vector<GiftProblem> problems;
  const GiftManifest m = ReadGiftManifest((dir() / "gifts.xml").string(), &problems);
  for (const GiftProblem& p : problems) ADD_FAILURE() << p.sFile << ": " << p.sReason;
  ASSERT_EQ(m.Gifts().size(), 2u);
  for (const FileGift& g : m.Gifts()) {
    if (g.format == kit::AnimationFormat::Lottie && !kit::LottieSupported()) continue;
    kit::AnimationOptions options;
    options.fitWidth = g.rcBox.GetWidth();
    options.fitHeight = g.rcBox.GetHeight();
    std::string reason;
    std::unique_ptr<kit::Animation> anim = kit::OpenAnimationFile(g.sPath, g.format, options, kit::DefaultAnimationLimits(), reason);
    ASSERT_NE(anim, nullptr) << g.sFile << ": " << reason;
    EXPECT_GE(anim->FrameCount(), 30) << g.sFile;
    for (int n = 0; n < anim->FrameCount(); ++n) ASSERT_TRUE(anim->Render(n)) << g.sFile << " frame " << n;
  }
  EXPECT_NE(m.Find(1000101), nullptr);
  ASSERT_NE(m.Find(1000102), nullptr);
  EXPECT_EQ(m.Find(1000102)->sAvatarAsset, "avatar");
}
