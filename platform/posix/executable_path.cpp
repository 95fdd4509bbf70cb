/*
 * Finds the program's folder through the /proc/self/exe link.
 */
#include "platform/executable_path.h"

#include <unistd.h>

namespace platform {

std::string ExecutableFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    // readlink adds no terminating NUL, so n sets the length.
    const std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace platform
