// Log lines on Windows: stderr when the process has one (a console, or a pipe or file its starter
// gave it), otherwise the debugger's output (OutputDebugString: DebugView, a debugger's log).
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/log.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

bool HasStderr() {
    static const bool has = [] {
        const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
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
