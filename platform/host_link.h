#pragma once
// The host link: how hosts reach the running instance. On POSIX systems the host socket in the
// runtime folder (platform/posix/host_link.cpp); on Windows WM_COPYDATA sent to the published window
// (platform/win32/host_link.cpp). Each turns what it receives into a HostMessage at its own edge and
// hands it to the sink it was started with; each message's answer travels back the same way.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host_message.h"
#include "platform/host_status.h"

namespace platform {

class EventLoop;
class WindowBackend;

class HostLink {
public:
    /// Starts taking host messages for the window published as `published`; call only after
    /// RegisterInstance returned true. status answers hosts that ask what plays and waits. Null
    /// (with a diagnostic) when it can't: the process then runs unreachable.
    static std::unique_ptr<HostLink> Start(EventLoop& loop, WindowBackend& backend, std::uint32_t published,
                                           HostMessageSink sink, HostStatusSource status = {});
    /// Answers what is still owed with Closing and stops taking messages; destroy it while the loop
    /// lives, at orderly exit.
    virtual ~HostLink() = default;
    /// The instance is going away: no new host connects (on POSIX the socket file is removed, so a
    /// host finds no instance and starts a new one); hosts already connected are still answered.
    virtual void CloseDoor() = 0;
};

/// What became of a text handed to the running instance by HandTextOn.
enum class HandOnResult {
    Answered,    ///< the running instance answered (*answer): accepted or rejected
    Closing,     ///< it is going away: wait for the lock and become the instance
    NoInstance,  ///< nobody listens (the running one is starting or going away)
    Failed,
};
/// A second process's command-line text (in the host's character set), handed to the running
/// instance as a host would send it.
HandOnResult HandTextOn(const std::string& bytes, std::uint32_t* answer, std::string* error);

}  // namespace platform
