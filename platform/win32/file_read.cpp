#include "platform/file_read.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <limits>

#include "platform/win32/wide_text.h"

namespace platform {
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Win32 turns these names into devices in any folder and with any extension ("C:\skin\nul.png" is
// the null device), so they are refused by name, before anything is opened.
bool IsDeviceName(std::wstring part) {
    const std::size_t stop = part.find_first_of(L".:");
    if (stop != std::wstring::npos) part.resize(stop);
    while (!part.empty() && part.back() == L' ') part.pop_back();
    for (wchar_t& c : part) c = static_cast<wchar_t>(std::towupper(c));
    static const std::array<const wchar_t*, 6> plain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::find(plain.begin(), plain.end(), part) != plain.end()) return true;
    if (part.size() == 4 && (part.compare(0, 3, L"COM") == 0 || part.compare(0, 3, L"LPT") == 0)) {
        const wchar_t d = part[3];
        return (d >= L'0' && d <= L'9') || d == L'\u00B9' || d == L'\u00B2' || d == L'\u00B3';
    }
    return false;
}

bool NamesDevice(const std::wstring& path) {
    // \\.\ and \\?\ reach devices and pipes directly (\\.\pipe\name connects to a pipe server).
    if (path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
        (path[2] == L'.' || path[2] == L'?') && (path[3] == L'\\' || path[3] == L'/'))
        return true;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = path.size();
        if (end > start && IsDeviceName(path.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

struct FileState {
    std::uint64_t size = 0;
    FILETIME written{};
};

bool Describe(HANDLE h, FileState& state, bool& folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    state.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    state.written = info.ftLastWriteTime;
    return true;
}

}  // namespace

FileReadStatus ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out) {
    out.clear();
    std::wstring wide;
    if (!Utf8ToWide(path, wide) || wide.empty()) return FileReadStatus::CantOpen;
    if (NamesDevice(wide)) return FileReadStatus::NotRegularFile;

    // Others may read but not write while this reads: a file being written can't be opened at all.
    // Backup semantics lets a folder be opened, so that it is told apart from a missing file.
    FileHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return FileReadStatus::Unreadable;
        if (error == ERROR_PIPE_BUSY) return FileReadStatus::NotRegularFile;
        return FileReadStatus::CantOpen;
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return FileReadStatus::NotRegularFile;
    FileState before;
    bool folder = false;
    if (!Describe(file.get(), before, folder)) return FileReadStatus::Unreadable;
    if (folder) return FileReadStatus::NotRegularFile;

    const std::size_t cap = std::min<std::size_t>(maxBytes, std::numeric_limits<std::ptrdiff_t>::max() - 1);
    if (before.size > cap) return FileReadStatus::TooLarge;

    // One byte more than the file holds tells a file that grew.
    out.resize(static_cast<std::size_t>(before.size) + 1);
    std::size_t total = 0;
    while (total < out.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - total, 1u << 20));
        DWORD got = 0;
        if (!::ReadFile(file.get(), out.data() + total, want, &got, nullptr)) return FileReadStatus::Unreadable;
        if (got == 0) break;
        total += got;
    }
    FileState after;
    if (!Describe(file.get(), after, folder)) return FileReadStatus::Unreadable;
    if (total != before.size || after.size != before.size ||
        ::CompareFileTime(&after.written, &before.written) != 0)
        return total > cap ? FileReadStatus::TooLarge : FileReadStatus::Unreadable;
    out.resize(total);
    return FileReadStatus::Ok;
}

}  // namespace platform
