#pragma once
// The host socket bound to the effect window: each host message reaches the window as the
// WM_COPYDATA it stands for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/event_loop.h"
#include "platform/host_reply.h"
#include "platform/messages.h"
#include "platform/types.h"

/// Hands bytes to the window as the WM_COPYDATA a host message stands for (the road every host
/// text takes, also for tools and tests): a private copy with a NUL after the bytes, so a reader
/// that runs to the terminator stops inside the copy. Returns the window's result: a queued text's
/// ticket, or the answer of a message answered at once (app/copydata_result.h).
platform::LRESULT SendCopyData(platform::EventLoop& loop, platform::WindowId hwnd, std::uint32_t wParam,
                               std::uint32_t dwData, const void* data, std::size_t size);

/// A WM_COPYDATA another process sent straight to the window (Windows, where the host talks to the
/// window itself): wParam 1 is the clear command; otherwise at most kHostMaxData bytes of data are
/// copied and queued as a text. Returns 0 for a text queued (its outcome is told only by the log:
/// nobody waits for it any more) or for the clear command, else the HostReply of a message refused
/// at once (closing, too large, no text at all).
platform::LRESULT AnswerCopyData(platform::EventLoop& loop, platform::WindowId hwnd, platform::WPARAM wParam,
                                 const platform::COPYDATASTRUCT& data);

/// Starts taking host messages for the window (the host socket on POSIX systems, WM_COPYDATA on
/// Windows); call only after RegisterInstance returned true.
/// False (with a diagnostic) when the socket can't be bound; the process then runs unreachable.
bool StartHostLink(platform::EventLoop& loop, platform::WindowId hwnd);
/// The instance is going away: no new host connects (the socket file is removed, so a host finds
/// no instance and starts a new one); hosts already connected are still answered.
void CloseHostDoor();
/// What became of a text handed to the running instance by HandTextOn.
enum class HandOnResult {
    Answered,    ///< the running instance answered (*answer): accepted or rejected
    Closing,     ///< it is going away: wait for the lock and become the instance
    NoInstance,  ///< nobody listens (the running one is starting or going away)
    Failed,
};
/// A second process's command-line text, handed to the running instance as a host text.
HandOnResult HandTextOn(const std::string& bytes, std::uint32_t* answer, std::string* error);
/// Tells the host the outcome of a text the window queued under nTicket (the window's reply hook).
void AnswerHostText(std::uint64_t nTicket, platform::HostReply reply);
/// Answers what is still owed with Closing, closes the connections and removes the socket; call at
/// orderly exit, while the loop lives.
void StopHostLink();
