#pragma once
// Diagnostics: silent unless GIFTFX_LOG=1, then one line per event on stderr, "giftfx: ...".
#include <cstdarg>

namespace platform {

bool LogEnabled();
/// Forces logging on or off (tests); otherwise GIFTFX_LOG decides at the first call.
void SetLogEnabled(bool enabled);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
