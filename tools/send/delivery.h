#pragma once
// How giftfx-send reaches the running instance: the host socket on POSIX systems, the shared
// mapping and WM_COPYDATA on Windows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_status.h"

namespace delivery {

constexpr int kExitDelivered = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoInstance = 3;
constexpr int kExitRejected = 4;
constexpr int kExitClosing = 5;
constexpr int kExitBusy = 6;
constexpr int kTimeoutMs = 5000;

/// The most one message carries, its terminating NUL included.
extern const std::size_t kMaxData;
/// The usage text's lines on where the instance is found and the character set of texts.
extern const char* const kInstanceHelp;
/// The usage text's lines on what the instance answers, and when.
extern const char* const kAnswerHelp;

/// Prints "giftfx-send: message" and returns code.
int Fail(int code, const std::string& message);
/// Prints the instance's answer in words; the exit code it stands for.
int Report(std::uint32_t answer);

/// The program's arguments after its name: the bytes given on POSIX; UTF-8 from the wide command
/// line on Windows (the narrow one there is the ANSI code page's lossy copy).
std::vector<std::string> Arguments(int argc, char** argv);

/// Sends one host message (wParam 1: clear; otherwise the text and its NUL when withText) and
/// prints the instance's answer in words; the exit code it stands for. text is as Arguments gives it.
int Deliver(std::uint32_t wParam, const std::string& text, bool withText);
/// What a host does: the running instance takes the text, or a new giftfx (the one beside this
/// tool) is started with it when none runs or the running one is closing.
int StartOrDeliver(const std::string& text);
/// Says whether an instance runs, the handle it published, and what it plays and holds.
int Status();
/// Prints what the instance told of itself: what plays, how many wait, the play time ahead.
void PrintStatus(const platform::HostStatus& status);

}  // namespace delivery
