// Windows for now: giftfx runs as a single process that plays its command line and no more. The host
// link there -- the named mutex, the paging-file mapping holding the window handle, WM_COPYDATA to a
// real layered window -- comes with that window; until then nothing is published and no other instance
// is detected.
#include "app/host_link.h"
#include "app/shared_memory.h"
#include "platform/log.h"

bool RegisterInstance(std::uint32_t /*hWnd*/) {
    platform::Log("no instance lock or shared block on this platform yet; nothing published");
    return true;
}

bool StartHostLink(platform::EventLoop& /*loop*/, platform::WindowId /*hwnd*/) {
    platform::Log("no host link on this platform yet: only the command line's text plays");
    return false;
}

void StopHostLink() {}

void UnregisterInstance(std::uint32_t /*hWnd*/) {}

void CloseHostDoor() {}

HandOnResult HandTextOn(const std::string& /*bytes*/, std::uint32_t* /*answer*/, std::string* error) {
    if (error) *error = "no host link on this platform yet";
    return HandOnResult::Failed;
}

void AnswerHostText(std::uint64_t /*nTicket*/, platform::HostReply /*reply*/) {}
