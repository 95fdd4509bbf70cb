#pragma once
// Starting a program that outlives its starter (giftfx-send --start starts giftfx this way).
#include <string>
#include <vector>

namespace platform {

/// Starts program with args (argv[1]...) in a session of its own, stdin from /dev/null, stdout and
/// stderr inherited; does not wait for it. The program's id, or -1 with a reason.
int StartDetached(const std::string& program, const std::vector<std::string>& args, std::string* error);

}  // namespace platform
