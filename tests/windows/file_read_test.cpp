// Reading pictures on Windows: only regular disk files are read; devices, pipes and folders are
// refused without waiting, large files unread, and a file being written is not read at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/image_decode.h"
#include "platform/file_read.h"

namespace {

// Writes small files, devices' names and odd paths into the reader and compares the status that
// comes back. Paths travel as UTF-8 in std::string, are turned wide by u8path when a test creates
// the file itself, and go to platform::ReadRegularFile with a byte cap, or to kit::ReadImageFile,
// which takes none. The fixture makes its folder before each test and removes it afterwards; the
// process id in the folder's name keeps test processes running side by side apart.
std::string TempFolder() {
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
    std::filesystem::path dir = std::filesystem::path(std::wstring(buf, n)) /
                                ("giftfx-read-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    const std::u8string u8 = dir.u8string();
    return std::string(u8.begin(), u8.end());
}

// The stream is a temporary, so the file is closed when the statement ends. That matters here: a
// writer still open would make the read that follows report Unreadable. Binary mode keeps the byte
// count exact, which the cap checks rely on.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
}

class FileReadTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = TempFolder(); }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(m_dir), ec);
    }
    std::string m_dir;
};

TEST_F(FileReadTest, ReadsARegularFileByAnySpelling) {
    WriteFile(m_dir + "\\pic.bin", "hello");
    std::string forward = m_dir + "/pic.bin";
    // The temp folder itself comes with backslashes, so the whole path is rewritten, not just the
    // last separator.
    for (char& c : forward)
        if (c == '\\') c = '/';
    for (const std::string& path : {m_dir + "\\pic.bin", forward}) {
        std::vector<std::uint8_t> out;
        ASSERT_EQ(platform::ReadRegularFile(path, 100, out), platform::FileReadStatus::Ok) << path;
        EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
    }
    // A UTF-8 name reaches the wide-character file system intact.
    WriteFile(m_dir + "\\\xE5\xA4\xB4\xE5\x83\x8F.bin", "avatar");
    std::vector<std::uint8_t> out;
    EXPECT_EQ(platform::ReadRegularFile(m_dir + "\\\xE5\xA4\xB4\xE5\x83\x8F.bin", 100, out),
              platform::FileReadStatus::Ok);
    // Six is the length of the content "avatar".
    EXPECT_EQ(out.size(), 6u);
}

TEST_F(FileReadTest, RefusesDevicesPipesAndFolders) {
    // A named pipe with a server waiting: connecting to it would take its instance.
    HANDLE pipe = ::CreateNamedPipeW(L"\\\\.\\pipe\\giftfx-read-test", PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    struct Case {
        std::string path;
        platform::FileReadStatus want;
    };
    // The device names vary in case, extension and leading folder. The pipe is closed only after
    // the loop, so both its spellings name something that exists; a path with nothing behind it is
    // expected as CantOpen instead. The last name holds bytes that never occur in UTF-8.
    const std::vector<Case> cases = {
        {"CON", platform::FileReadStatus::NotRegularFile},
        {"nul", platform::FileReadStatus::NotRegularFile},
        {"COM1", platform::FileReadStatus::NotRegularFile},
        {"lpt1.png", platform::FileReadStatus::NotRegularFile},
        {m_dir + "\\NUL.webp", platform::FileReadStatus::NotRegularFile},
        {m_dir + "/aux", platform::FileReadStatus::NotRegularFile},
        {"CONIN$", platform::FileReadStatus::NotRegularFile},
        {"\\\\.\\pipe\\giftfx-read-test", platform::FileReadStatus::NotRegularFile},
        {"//./pipe/giftfx-read-test", platform::FileReadStatus::NotRegularFile},
        {"\\\\.\\PhysicalDrive0", platform::FileReadStatus::NotRegularFile},
        {m_dir, platform::FileReadStatus::NotRegularFile},
        {m_dir + "\\missing.png", platform::FileReadStatus::CantOpen},
        {std::string("\xFF\xFE.png"), platform::FileReadStatus::CantOpen},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        // EXPECT rather than ASSERT, so one wrong status doesn't hide the cases after it.
        EXPECT_EQ(platform::ReadRegularFile(c.path, 1024, out), c.want) << c.path;
    }
    ::CloseHandle(pipe);
    // The kit says the same.
    std::vector<std::uint8_t> out;
    EXPECT_EQ(kit::ReadImageFile("NUL", out), kit::ImageStatus::NotRegularFile);
}

TEST_F(FileReadTest, RefusesHugeFilesUnreadAndKeepsTheExactCap) {
    const std::string huge = m_dir + "\\huge.png";
    {
        // 4 GiB + 1 byte without writing them: a sparse end of file.
        HANDLE h = ::CreateFileW(std::filesystem::u8path(huge).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size{};
        // 4294967297 bytes: cut to 32 bits this would be 1, which fits under the cap, so a size
        // check in 32 bits would let the file through.
        size.QuadPart = (1ll << 32) + 1;
        // SetEndOfFile cuts or extends at the current file position, so the seek has to come
        // first.
        ASSERT_TRUE(::SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(::SetEndOfFile(h));
        ::CloseHandle(h);
    }
    std::vector<std::uint8_t> out;
    // The cap is 32 MiB, 33554432 bytes.
    EXPECT_EQ(platform::ReadRegularFile(huge, 32u << 20, out), platform::FileReadStatus::TooLarge);
    EXPECT_EQ(kit::ReadImageFile(huge, out), kit::ImageStatus::TooLarge);

    WriteFile(m_dir + "\\ten.bin", std::string(10, 'x'));
    // The cap is inclusive: 10 bytes pass with a cap of 10 and are too large with 9.
    EXPECT_EQ(platform::ReadRegularFile(m_dir + "\\ten.bin", 10, out), platform::FileReadStatus::Ok);
    EXPECT_EQ(platform::ReadRegularFile(m_dir + "\\ten.bin", 9, out), platform::FileReadStatus::TooLarge);
    WriteFile(m_dir + "\\empty.bin", "");
    EXPECT_EQ(kit::ReadImageFile(m_dir + "\\empty.bin", out), kit::ImageStatus::Empty);
}

TEST_F(FileReadTest, AFileBeingWrittenIsUnreadable) {
    const std::string path = m_dir + "\\growing.png";
    WriteFile(path, "partial");
    // The writer shares reading and writing, so its own share mode would let a reader in.
    // OPEN_EXISTING leaves the 7 bytes of "partial" in place.
    HANDLE writer = ::CreateFileW(std::filesystem::u8path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(platform::ReadRegularFile(path, 1024, out), platform::FileReadStatus::Unreadable);
    ::CloseHandle(writer);
    // Same path and content as before: only the closed writer makes the difference.
    EXPECT_EQ(platform::ReadRegularFile(path, 1024, out), platform::FileReadStatus::Ok);
}

}  // namespace
