// Log lines on Windows: stderr when the process has one (a console, or a pipe or file its starter
// gave it), otherwise the debugger's output (OutputDebugString: DebugView, a debugger's log).
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <string>

#include "platform/log.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

// What the C library's stderr writes to (a console joined late is reached through it).
bool HasStderr() {
    static const bool has = [] {
        const int fd = _fileno(stderr);
        if (fd < 0) return false;
        const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
    }();
    return has;
}

}  // namespace

void WriteSystemLogLine(const char* line) {
    if (HasStderr()) {
        std::fprintf(stderr, "%s\n", line);
        std::fflush(stderr);
        return;
    }
    std::wstring wide;
    if (!Utf8ToWide(line, wide)) wide.assign(line, line + std::char_traits<char>::length(line));
    wide += L"\n";
    ::OutputDebugStringW(wide.c_str());
}

}  // namespace platform
