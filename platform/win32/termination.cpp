// Windows: Ctrl+C and closing the console end the process the system's way; an orderly close on a
// window message comes with the real window.
#include "platform/posix/termination.h"

namespace platform {

bool InstallTerminationHandler(EventLoop& /*loop*/, std::function<void(int)> /*onSignal*/) { return false; }

void RemoveTerminationHandler() {}

}  // namespace platform
