/*
 * Creates unreadable, endless or misleading picture files for the robustness tests. MakeBad clears
 * the path and then makes either a special filesystem object or a regular file, whose bytes come
 * from a seed in the fuzz corpus or are assembled here. The oversized pictures stay tiny on disk
 * because just their headers claim the size. A growing file takes two steps: MakeBad leaves it
 * empty, then a GrowingFile appends from its own thread until destroyed. Setup failures throw
 * std::runtime_error, while a failure inside that thread just ends the growth.
 */
#include "tests/robustness/bad_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/encode.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace robust_test {

namespace {

using Bytes = std::vector<unsigned char>;

// A failed open leaves the stream in a failed state, so the check after the write reports that
// too. Empty bytes leave a 0-byte file.
void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A missing file reads as no bytes, so the empty check covers both an absent and an empty seed.
Bytes ReadSeed(const char* name) {
    std::ifstream in(std::string(GIFTFX_SOURCE_DIR) + "/fuzz/corpus/image_decode/" + name, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.empty()) throw std::runtime_error(std::string("missing seed ") + name);
    return b;
}

// Appends the low n bytes of v, lowest first: 59999 is 0xEA5F, so n = 3 gives 5F EA 00.
void PutLe(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutBe32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

void PngChunk(Bytes& b, const char* type, const Bytes& payload) {
    PutBe32(b, static_cast<std::uint32_t>(payload.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), payload.begin(), payload.end());
    b.insert(b.end(), typed.begin(), typed.end());
    // PNG's CRC-32 covers the chunk type and payload but not the length. Subtracting the low bit
    // from 0 gives a mask of all ones or all zeros, which applies the polynomial without a branch.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : typed) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    PutBe32(b, crc ^ 0xFFFFFFFFu);
}

Bytes HugePng() {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBe32(ihdr, 60000);
    PutBe32(ihdr, 60000);
    // 8 bits per channel, colour type 6 (RGBA), then default compression and filter and no
    // interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PngChunk(b, "IHDR", ihdr);
    // A complete zlib stream that inflates to nothing, so no pixel data backs the claimed size.
    PngChunk(b, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    PngChunk(b, "IEND", {});
    return b;
}

Bytes HugeWebP() {
    Bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows it: "WEBP" (4), the chunk header (8) and the payload (10),
    // so 22 in a 30-byte file.
    PutLe(b, 4 + 8 + 10, 4);
    b.insert(b.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'});
    PutLe(b, 10, 4);
    PutLe(b, 0, 4);
    // VP8X stores width and height minus one, in 24 bits each.
    PutLe(b, 60000 - 1, 3);
    PutLe(b, 60000 - 1, 3);
    return b;
}

Bytes JpegBomb() {
    Bytes b = ReadSeed("baseline.jpg");
    // Starts after the two-byte SOI marker, and the bound keeps b[i + 8] inside the buffer. From
    // the marker, height is at offset 5 and width at 7, high byte first: 0xFDE8 is 65000.
    for (std::size_t i = 2; i + 8 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = 0xFD;  // height 65000
            b[i + 6] = 0xE8;
            b[i + 7] = 0xFD;  // width 65000
            b[i + 8] = 0xE8;
            return b;
        }
    }
    throw std::runtime_error("baseline.jpg has no SOF0 marker");
}

}  // namespace

const std::vector<BadCase>& AllBadCases() {
    // Order and count matter: bad_input_test.cpp takes entry 1 as the FIFO and pairs the entries
    // with nine picture names.
    static const std::vector<BadCase> cases = {
        {Bad::DevZero, "/dev/zero"},         {Bad::Fifo, "FIFO without a writer"},
        {Bad::Directory, "directory"},       {Bad::Growing, "file growing while read"},
        {Bad::Empty, "0-byte file"},         {Bad::TruncatedWebP, "truncated WebP"},
        {Bad::HugeWebP, "WebP 60000 x 60000"}, {Bad::HugePng, "PNG 60000 x 60000"},
        {Bad::JpegBomb, "JPEG bomb 65000 x 65000"},
    };
    return cases;
}

// Replaces a file, link, FIFO or empty folder already at path; the removal results are ignored
// because usually nothing is there. Unlinking matters after DevZero, or a later Write would go
// through the link into the device.
void MakeBad(Bad kind, const std::string& path) {
    ::unlink(path.c_str());
    ::rmdir(path.c_str());
    switch (kind) {
        case Bad::DevZero:
            if (::symlink("/dev/zero", path.c_str()) != 0) throw std::runtime_error("symlink " + path);
            break;
        case Bad::Fifo:
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
            break;
        case Bad::Directory:
            if (::mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("mkdir " + path);
            break;
        case Bad::Growing:
        case Bad::Empty:
            Write(path, {});
            break;
        case Bad::TruncatedWebP: {
            const Bytes whole = ReadSeed("lossy_alpha.webp");
            Write(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
            break;
        }
        case Bad::HugeWebP:
            Write(path, HugeWebP());
            break;
        case Bad::HugePng:
            Write(path, HugePng());
            break;
        case Bad::JpegBomb:
            Write(path, JpegBomb());
            break;
    }
}

GrowingFile::GrowingFile(std::string path) : m_path(std::move(path)) {
    m_thread = std::thread([this] {
        // O_APPEND makes writes restart at offset 0 after the truncation; otherwise the old offset
        // would leave a hole at the front.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;
        // Starts like a PNG so a reader that stops early gets a truncated picture, not junk.
        std::vector<char> chunk(256 << 10, 'g');
        std::memcpy(chunk.data(), "\x89PNG\r\n\x1a\n", 8);
        off_t size = 0;
        while (!m_stop) {
            // With full 256 KiB writes, 160 chunks make exactly 40 MiB, which still passes; the
            // 161st goes over and the next round truncates. Each chunk begins with the signature,
            // so the restarted file does too.
            if (size > (40 << 20)) {
                if (::ftruncate(fd, 0) != 0) break;
                size = 0;
            }
            const ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n <= 0) break;
            size += n;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
    });
}

GrowingFile::~GrowingFile() {
    // Must be set before the join, which otherwise waits on a loop that has no reason to end.
    m_stop = true;
    m_thread.join();
}

std::vector<unsigned char> CheapToSendCostlyToDecodeWebP() {
    constexpr int kSide = 4096;
    // 4096 * 4096 * 4 bytes is 64 MiB of one opaque white, which lossless coding shrinks to almost
    // nothing.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * 4, 0xFF);
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessBGRA(pixels.data(), kSide, kSide, kSide * 4, &out);
    // Copied before WebPFree releases the encoder's buffer. The encoder returns 0 on failure,
    // which gives an empty vector.
    std::vector<unsigned char> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

}  // namespace robust_test
