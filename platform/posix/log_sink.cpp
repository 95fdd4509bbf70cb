/*
 * Writes one log line to standard error and flushes it at once.
 */
#include <cstdio>

#include "platform/log.h"

namespace platform {

void WriteSystemLogLine(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

}  // namespace platform
