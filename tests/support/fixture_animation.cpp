/*
 * Encodes solid-colour frames into an animated WebP in memory with libwebp, and writes bytes or
 * text to disk. A failed encode gives an empty vector, which WriteBytes stores as an empty file
 * and reports as success.
 */
#include "tests/support/fixture_animation.h"

#include <cstdio>

#include <webp/encode.h>
#include <webp/mux.h>

namespace testing_support {

std::vector<std::uint8_t> EncodeAnimatedWebP(int w, int h, const std::vector<SolidFrame>& frames) {
    std::vector<std::uint8_t> out;
    WebPAnimEncoderOptions encOptions;
    if (!WebPAnimEncoderOptionsInit(&encOptions)) return out;
    encOptions.allow_mixed = 0;
    encOptions.minimize_size = 0;
    // Every frame a key frame: each decodes whole, whatever came before.
    encOptions.kmin = 1;
    encOptions.kmax = 1;
    WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &encOptions);
    if (!enc) return out;
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.exact = 1;
    // Start of the next frame, the sum of the durations so far: frames of 100 and 50 ms go in at 0
    // and 100, and the closing call gets 150.
    int timestamp = 0;
    bool ok = true;
    for (const SolidFrame& f : frames) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        pic.use_argb = 1;
        pic.width = w;
        pic.height = h;
        ok = ok && WebPPictureAlloc(&pic);
        if (ok) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) pic.argb[y * pic.argb_stride + x] = f.argb;
            ok = WebPAnimEncoderAdd(enc, &pic, timestamp, &config) != 0;
        }
        WebPPictureFree(&pic);
        timestamp += f.ms;
    }
    // The null picture ends the sequence; its timestamp is what gives the last frame its duration.
    ok = ok && WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    if (ok && WebPAnimEncoderAssemble(enc, &data)) out.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc);
    return out;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes before ok is looked at, so a short write still closes the file and a failed
    // final flush counts as failure.
    return std::fclose(f) == 0 && ok;
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace testing_support
