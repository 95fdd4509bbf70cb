#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
int g_state = -1;  // -1 unknown, 0 off, 1 on
}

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
    char line[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // One write per line so that lines of concurrent processes do not interleave.
    std::fprintf(stderr, "giftfx: %s\n", line);
    std::fflush(stderr);
}

}  // namespace platform
