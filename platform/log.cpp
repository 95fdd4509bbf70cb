#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
int g_state = -1;  // -1 unknown, 0 off, 1 on

/// The file GIFTFX_LOG_FILE names, opened at the first line; null when none is named or it can't
/// be opened (said once, where the lines go instead).
std::FILE* LogFile() {
    static std::FILE* file = [] {
        const char* path = std::getenv("GIFTFX_LOG_FILE");
        if (!path || !*path) return static_cast<std::FILE*>(nullptr);
        std::FILE* f = std::fopen(path, "a");
        if (!f) {
            char line[600];
            std::snprintf(line, sizeof line, "giftfx: cannot open the log file %.500s; logging here", path);
            WriteSystemLogLine(line);
        }
        return f;
    }();
    return file;
}
}  // namespace

bool LogEnabled() {
    if (g_state < 0) {
        const char* v = std::getenv("GIFTFX_LOG");
        g_state = (v && std::strcmp(v, "1") == 0) ? 1 : 0;
    }
    return g_state == 1;
}

void SetLogEnabled(bool enabled) { g_state = enabled ? 1 : 0; }

void Log(const char* format, ...) {
    if (!LogEnabled()) return;
    char line[1024] = "giftfx: ";
    const std::size_t prefix = std::strlen(line);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line + prefix, sizeof line - prefix, format, ap);
    va_end(ap);
    // One write per line so that lines of concurrent processes do not interleave.
    if (std::FILE* f = LogFile()) {
        std::fprintf(f, "%s\n", line);
        std::fflush(f);
        return;
    }
    WriteSystemLogLine(line);
}

}  // namespace platform
