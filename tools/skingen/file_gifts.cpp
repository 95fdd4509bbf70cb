/*
 * Builds four named byte buffers in memory: an animated WebP, a Lottie animation as JSON, the PNG
 * it refers to, and an XML manifest for the two animations. The WebP frames are painted with cairo
 * and passed one by one to libwebp. The JSON grows from nested string builders: still() and
 * animated() wrap values, which go into shapes and transforms, and these into layers. String
 * arguments are pasted in unescaped, so they must already be valid JSON.
 */
#include "tools/skingen/file_gifts.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "tools/skingen/canvas.h"
#include "tools/skingen/image_io.h"

namespace skingen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A heart of half-width r centred on (x, y).
void heart(cairo_t* cr, double x, double y, double r) {
  // Starts at the bottom tip, rises on the left to the notch at y - 0.4r and returns as the mirror
  // image. This only adds a path; the caller paints it.
  cairo_move_to(cr, x, y + r * 0.9);
  cairo_curve_to(cr, x - r * 1.3, y + r * 0.1, x - r * 1.0, y - r * 1.0, x, y - r * 0.4);
  cairo_curve_to(cr, x + r * 1.0, y - r * 1.0, x + r * 1.3, y + r * 0.1, x, y + r * 0.9);
  cairo_close_path(cr);
}

// One frame of the hearts: a big heart that beats, small hearts rising around it, sparkles.
Canvas hearts_frame(int i, int frames) {
  constexpr int W = 500, H = 400;
  Canvas c(W, H);
  cairo_t* cr = c.cr();
  // t stays below 1, so the last frame doesn't repeat the first. The motions below complete whole
  // cycles over t, which keeps the loop seamless.
  const double t = static_cast<double>(i) / frames;
  // The squared sine peaks twice per cycle, so the heart beats four times a loop, between 1.0 and
  // 1.12.
  const double beat = 1.0 + 0.12 * std::pow(std::sin(t * 2 * kPi * 2), 2.0);
  glow(cr, W / 2.0, H / 2.0, 190 * beat, rgb(0xff6fa5, 0.45));
  // The rising hearts: each starts at its own phase and fades out at the top.
  for (int k = 0; k < 10; ++k) {
    const double phase = std::fmod(t + k * 0.1, 1.0);
    const double x = 60 + k * 42 + 18 * std::sin((phase + k) * 2 * kPi);
    const double y = H - 20 - phase * (H - 40);
    // Zero at both ends of the climb, so the jump from the top back to the bottom can't be seen.
    const double a = std::sin(phase * kPi);
    heart(cr, x, y, 12 + (k % 3) * 5);
    set_source(cr, with_alpha(k % 2 ? rgb(0xff4d88) : rgb(0xffb3cf), 0.85 * a));
    cairo_fill(cr);
  }
  const double r = 110 * beat;
  heart(cr, W / 2.0, H / 2.0 + 10, r);
  PatternPtr fill = radial(W / 2.0 - r * 0.3, H / 2.0 - r * 0.3, r * 0.1, W / 2.0, H / 2.0, r * 1.2);
  add_stop(fill.get(), 0.0, rgb(0xff9ac0));
  add_stop(fill.get(), 0.6, rgb(0xf0245f));
  add_stop(fill.get(), 1.0, rgb(0xa3103c));
  cairo_set_source(cr, fill.get());
  cairo_fill_preserve(cr);
  set_source(cr, rgb(0xffffff, 0.6));
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  for (int k = 0; k < 4; ++k) {
    const double a = (t * 4 + k * 0.25) * 2 * kPi;
    twinkle(cr, W / 2.0 + 170 * std::cos(a), H / 2.0 + 120 * std::sin(a), 14, rgb(0xfff4c2), a);
  }
  cairo_surface_flush(c.surface());
  return c;
}

std::vector<unsigned char> hearts_webp() {
  constexpr int W = 500, H = 400, kFrames = 30, kFrameMs = 60;
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) throw std::runtime_error("libwebp animation encoder");
  WebPAnimEncoder* enc = WebPAnimEncoderNew(W, H, &options);
  if (!enc) throw std::runtime_error("libwebp animation encoder");
  WebPConfig config;
  WebPConfigInit(&config);
  config.quality = 85;
  config.alpha_quality = 90;
  // A failed step turns this false, which skips the later encoding steps but still reaches the
  // clean-up before the throw.
  bool ok = true;
  for (int i = 0; i < kFrames && ok; ++i) {
    const Canvas frame = hearts_frame(i, kFrames);
    const std::vector<unsigned char> rgba = straight_rgba(frame);
    WebPPicture pic;
    // The size must be set after the init, which resets the picture, and before the import, which
    // reads it; the comma expression fits that into the && chain.
    ok = WebPPictureInit(&pic) && ((pic.width = W), (pic.height = H), true) &&
         WebPPictureImportRGBA(&pic, rgba.data(), W * 4) && WebPAnimEncoderAdd(enc, &pic, i * kFrameMs, &config);
    WebPPictureFree(&pic);
  }
  // Frames are added with their start times, so the last one gets its length only from this
  // closing call: the end is at 30 * 60 = 1800 ms.
  ok = ok && WebPAnimEncoderAdd(enc, nullptr, kFrames * kFrameMs, nullptr);
  WebPData data;
  WebPDataInit(&data);
  ok = ok && WebPAnimEncoderAssemble(enc, &data);
  std::vector<unsigned char> out;
  // Copied out because WebPDataClear frees the assembled bytes.
  if (ok) out.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  if (!ok) throw std::runtime_error("hearts.webp: encoding failed");
  return out;
}

// The picture in the crown's avatar slot when a text has no avatar: a soft grey face circle.
std::vector<unsigned char> crown_face_png() {
  // Must agree with the avatar asset in crown_json(), declared 96 by 96 and anchored at 48, 48.
  // The radius of 47 leaves a pixel for the smoothed edge.
  Canvas c(96, 96);
  cairo_t* cr = c.cr();
  ellipse(cr, 48, 48, 47, 47);
  PatternPtr fill = radial(36, 32, 4, 48, 48, 60);
  add_stop(fill.get(), 0.0, rgb(0xe8e8f0));
  add_stop(fill.get(), 1.0, rgb(0x8a8aa0));
  cairo_set_source(cr, fill.get());
  cairo_fill(cr);
  cairo_surface_flush(c.surface());
  std::vector<unsigned char> out;
  std::string error;
  if (!encode_png(c, out, error)) throw std::runtime_error("crown_face.png: " + error);
  return out;
}

// Three decimals in fixed notation: 190 * cos(4 degrees) becomes 189.537. The decimal sign follows
// the C locale, and JSON needs a point.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// The pieces joined. Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

std::string still(const std::string& v) { return cat({"{\"a\":0,\"k\":", v, "}"}); }

// Keyframes of one value: (frame, value) pairs with an ease in and out.
std::string animated(const std::vector<std::pair<int, std::string>>& keys) {
  std::string s = "{\"a\":1,\"k\":[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) s += ",";
    s.append(cat({"{\"t\":", std::to_string(keys[i].first), ",\"s\":", keys[i].second}));
    // Each key but the last also carries its successor's value as its end, plus the easing. With
    // [0] at frame 0 and [55] at 15, the first key runs from [0] to [55] and the second only
    // states [55]. Keys must come in ascending frame order.
    if (i + 1 < keys.size())
      s.append(cat({",\"e\":", keys[i + 1].second, ",\"i\":{\"x\":[0.4],\"y\":[1]},\"o\":{\"x\":[0.6],\"y\":[0]}"}));
    s += "}";
  }
  s += "]}";
  return s;
}

std::string transform(const std::string& position, const std::string& scale, const std::string& rotation,
                      const std::string& opacity) {
  // The anchor is fixed at the origin, so shapes are drawn around 0, 0 and the position places
  // that point. The arguments come already wrapped by still() or animated().
  return cat({"{\"o\":", opacity, ",\"r\":", rotation, ",\"p\":", position, ",\"a\":", still("[0,0,0]"), ",\"s\":",
              scale, "}"});
}

std::string fill(double r, double g, double b) {
  return cat({"{\"ty\":\"fl\",\"c\":", still(cat({"[", num(r), ",", num(g), ",", num(b), ",1]"})), ",\"o\":",
              still("100"), ",\"r\":1}"});
}

std::string group_transform() {
  // A neutral transform that changes nothing. Callers put it last in a group's list, where Lottie
  // expects it.
  return cat({"{\"ty\":\"tr\",\"p\":", still("[0,0]"), ",\"a\":", still("[0,0]"), ",\"s\":", still("[100,100]"),
              ",\"r\":", still("0"), ",\"o\":", still("100"), "}"});
}

std::string stroke(const std::string& colour, int width) {
  return cat({"{\"ty\":\"st\",\"c\":", still(colour), ",\"o\":", still("100"), ",\"w\":", still(std::to_string(width)),
              ",\"lc\":2,\"lj\":2}"});
}

std::string shape_layer(int ind, int frames, const std::string& ks, const std::string& shapes) {
  return cat({"{\"ty\":4,\"ind\":", std::to_string(ind), ",\"ip\":0,\"op\":", std::to_string(frames), ",\"st\":0,\"ks\":",
              ks, ",\"shapes\":[", shapes, "]}"});
}

// A closed path through the points, straight edges.
std::string polygon(const std::vector<std::pair<double, double>>& pts) {
  std::string v, t;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i) {
      v += ",";
      t += ",";
    }
    // Lottie tangents are relative to their vertex, so zeros give straight edges. The lists need
    // one entry per point, which is why t grows along with v.
    v.append(cat({"[", num(pts[i].first), ",", num(pts[i].second), "]"}));
    t += "[0,0]";
  }
  return cat({"{\"ty\":\"sh\",\"ks\":", still(cat({"{\"c\":true,\"v\":[", v, "],\"i\":[", t, "],\"o\":[", t, "]}"})), "}"});
}

// The crown: a gold crown that drops in and bounces, a ring of rays turning behind it, the sender's
// face in a gold ring below the crown. 400 x 400 at 30 frames a second, 75 frames.
std::string crown_json() {
  constexpr int kFrames = 75;
  // Rays: twelve thin triangles as one shape group, turning slowly.
  std::string rays = "{\"ty\":\"gr\",\"it\":[";
  for (int k = 0; k < 12; ++k) {
    // One ray every 30 degrees, 8 degrees wide: k = 1 spans 26 to 34.
    const double a0 = (k * 30 - 4) * kPi / 180, a1 = (k * 30 + 4) * kPi / 180;
    rays.append(polygon({{0, 0}, {190 * std::cos(a0), 190 * std::sin(a0)}, {190 * std::cos(a1), 190 * std::sin(a1)}}));
    rays += ",";
  }
  rays.append(cat({fill(1.0, 0.86, 0.45), ",", group_transform(), "]}"}));
  // The rays reach full size by frame 15, make a quarter turn over the whole run and fade out from
  // frame 60.
  const std::string raysLayer = shape_layer(
      4, kFrames,
      transform(still("[200,200,0]"), animated({{0, "[0,0,100]"}, {15, "[100,100,100]"}}),
                animated({{0, "[0]"}, {kFrames, "[90]"}}), animated({{0, "[0]"}, {15, "[55]"}, {60, "[55]"}, {kFrames, "[0]"}})),
      rays);
  // The crown: a five-pointed outline with three jewels.
  std::string crown = cat({"{\"ty\":\"gr\",\"it\":[",
                           polygon({{-110, 40}, {-120, -60}, {-60, -10}, {0, -90}, {60, -10}, {120, -60}, {110, 40}}),
                           ",", fill(1.0, 0.78, 0.15), ",", stroke("[0.6,0.4,0.05,1]", 6), ",", group_transform(), "]}"});
  for (double x : {-60.0, 0.0, 60.0})
    crown.append(cat({",{\"ty\":\"gr\",\"it\":[{\"ty\":\"el\",\"p\":", still(cat({"[", num(x), ",15]"})), ",\"s\":",
                      still("[22,22]"), "},", fill(0.85, 0.1, 0.3), ",", group_transform(), "]}"}));
  // Falls from above the stage to y = 150 at frame 18, bounces up by 20 and settles at frame 30.
  // The fade from frame 62 ends with the animation.
  const std::string crownLayer = shape_layer(
      2, kFrames,
      transform(animated({{0, "[200,-100,0]"}, {18, "[200,150,0]"}, {24, "[200,130,0]"}, {30, "[200,150,0]"}}),
                still("[100,100,100]"), still("0"), animated({{0, "[100]"}, {62, "[100]"}, {kFrames, "[0]"}})),
      crown);
  // The face: the image asset "avatar" in a gold ring below the crown.
  const std::string opacityIn = animated({{0, "[0]"}, {20, "[0]"}, {30, "[100]"}, {62, "[100]"}, {kFrames, "[0]"}});
  // A stroke of 8 on a diameter of 104 covers radii 48 to 56, so its inner edge meets the border
  // of the 96-pixel face.
  const std::string ring = cat({"{\"ty\":\"gr\",\"it\":[{\"ty\":\"el\",\"p\":", still("[0,0]"), ",\"s\":",
                                still("[104,104]"), "},", stroke("[1,0.78,0.15,1]", 8), ",", group_transform(), "]}"});
  const std::string ringLayer =
      shape_layer(1, kFrames, transform(still("[200,270,0]"), still("[100,100,100]"), still("0"), opacityIn), ring);
  // Written out rather than built with transform(), because an image's origin is its corner and
  // the anchor has to be its centre. refId must match the asset id below.
  const std::string faceLayer =
      cat({"{\"ty\":2,\"ind\":3,\"refId\":\"avatar\",\"ip\":0,\"op\":", std::to_string(kFrames), ",\"st\":0,\"ks\":{\"o\":",
           opacityIn, ",\"r\":", still("0"), ",\"p\":", still("[200,270,0]"), ",\"a\":", still("[48,48,0]"), ",\"s\":",
           still("[100,100,100]"), "}}"});
  // Layers are listed front to back, so the rays come last to lie behind the rest. The asset's
  // file name must be the one make_file_gifts() gives the PNG.
  return cat({"{\"v\":\"5.5.2\",\"nm\":\"crown\",\"fr\":30,\"ip\":0,\"op\":", std::to_string(kFrames),
              ",\"w\":400,\"h\":400,\"assets\":[{\"id\":\"avatar\",\"w\":96,\"h\":96,\"u\":\"\",\"p\":\"crown_face.png\","
              "\"e\":0}],\"layers\":[",
              ringLayer, ",", crownLayer, ",", faceLayer, ",", raysLayer, "]}"});
}

std::string manifest() {
  // The boxes keep the pictures' proportions: 600 by 480 for the 500 by 400 frames, a square for
  // the crown. The file names must match those in make_file_gifts().
  return cat({"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<!-- The sample skin's gifts from files (see docs/gifts.md). -->\n"
              "<gifts>\n"
              "  <!-- A beating heart with hearts rising round it, twice, in the middle of the stage. -->\n"
              "  <gift kind=\"",
              std::to_string(kHeartsKind),
              "\" file=\"hearts.webp\"\n"
              "        x=\"200\" y=\"180\" width=\"600\" height=\"480\" loops=\"2\" banner=\"120\"/>\n"
              "  <!-- A crown drops in over the sender's face; the banner stays above it. -->\n"
              "  <gift kind=\"",
              std::to_string(kCrownKind),
              "\" file=\"crown.json\"\n"
              "        x=\"250\" y=\"170\" width=\"500\" height=\"500\" avatar=\"avatar\" banner=\"120\"/>\n"
              "</gifts>\n"});
}

}  // namespace

std::vector<GiftFile> make_file_gifts() {
  std::vector<GiftFile> out;
  out.push_back({"hearts.webp", hearts_webp()});
  const std::string json = crown_json();
  out.push_back({"crown.json", std::vector<unsigned char>(json.begin(), json.end())});
  out.push_back({"crown_face.png", crown_face_png()});
  const std::string xml = manifest();
  out.push_back({"gifts.xml", std::vector<unsigned char>(xml.begin(), xml.end())});
  return out;
}

}  // namespace skingen
