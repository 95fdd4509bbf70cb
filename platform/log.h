#pragma once
// Diagnostics: silent unless GIFTFX_LOG=1, then one line per event on stderr, "giftfx: ...".
#include <cstdarg>

// mingw's C library formats as C99 does (its ANSI stdio); "printf" there would mean Microsoft's rules.
#if defined(__MINGW32__)
#define GIFTFX_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define GIFTFX_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

namespace platform {

bool LogEnabled();
/// Forces logging on or off (tests); otherwise GIFTFX_LOG decides at the first call.
void SetLogEnabled(bool enabled);
void Log(const char* format, ...) GIFTFX_PRINTF_FORMAT(1, 2);

}  // namespace platform
