#pragma once
// What WM_COPYDATA returns to the code that delivered a host message: a queued text's ticket
// (COPYDATA_FIRST_TICKET or above; its outcome is told later, when the window has processed it),
// or else the platform::HostReply of a message answered at once.
#include "platform/types.h"

inline constexpr platform::LRESULT COPYDATA_FIRST_TICKET = 0x100;
