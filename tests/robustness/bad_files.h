#pragma once
// Hostile things to put where a picture is expected: devices, FIFOs, folders, files that keep
// growing, empty, truncated or lying files, and files that decode to far more than they weigh.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace robust_test {

enum class Bad {
    DevZero,        ///< a symbolic link to /dev/zero
    Fifo,           ///< a FIFO nobody writes to
    Directory,
    Growing,        ///< a file another thread keeps appending to (see GrowingFile)
    Empty,          ///< 0 bytes
    TruncatedWebP,  ///< the first half of a real WebP
    HugeWebP,       ///< a WebP header claiming 60000 x 60000
    HugePng,        ///< a PNG header claiming 60000 x 60000 (valid CRCs)
    JpegBomb,       ///< a real JPEG whose frame header claims 65000 x 65000
};

struct BadCase {
    Bad kind;
    const char* name;
};
/// Every kind, with a name for test output.
const std::vector<BadCase>& AllBadCases();

/// Creates the thing at path (its parent folder must exist). Growing needs a GrowingFile too.
void MakeBad(Bad kind, const std::string& path);

/// Keeps appending to a file from a thread of its own until destroyed, starting over once the
/// file passes a size beyond the image reader's cap, so a reader can catch it at any size.
class GrowingFile {
public:
    explicit GrowingFile(std::string path);
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

private:
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

/// A small lossless WebP that decodes to 4096 x 4096 pixels (64 MiB): within every cap, but a
/// costly decode for a file of under a kilobyte.
std::vector<unsigned char> CheapToSendCostlyToDecodeWebP();

}  // namespace robust_test
