#pragma once
// Where the running program lives: the skin is found beside its folder.
#include <string>

namespace platform {

/// The folder of the running executable as UTF-8, ending in a separator; "./" when it can't be told.
std::string ExecutableFolder();

}  // namespace platform
