#pragma once
// Diagnostics: silent unless GIFTFX_LOG=1, then one line per event, "giftfx: ...". The lines go to
// the file GIFTFX_LOG_FILE names (appended), otherwise to stderr; on Windows a process without a
// usable stderr (started by a host, no console) sends them to OutputDebugString instead.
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

/// Where a line goes when no log file is named: stderr, or the system's own place (one line, no
/// line end; the sink adds it).
void WriteSystemLogLine(const char* line);

}  // namespace platform
