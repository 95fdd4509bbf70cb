#include "platform/console.h"

namespace platform {

// A POSIX program shares its starter's terminal already.
void JoinStarterConsole() {}

}  // namespace platform
