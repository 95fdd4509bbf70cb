/*
 * Chooses the folder for the socket and the lock files and builds the paths in it. The folder from
 * the environment is tried first, then a per-user one under a shared parent, and both must pass
 * the same check of owner and permissions. The block name becomes part of file names, so one taken
 * from the environment is checked before use.
 */
#include "platform/posix/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace platform {

namespace {

// Others must not be able to plant or hold our lock files, or reach the socket.
bool SafeFolder(const std::string& path, bool followLinks, std::string* why) {
    struct stat st {};
    // lstat reports a symbolic link as the link itself, which then fails the folder test below.
    // The fallback is checked this way because its parent may be writable by others.
    const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = path + ": not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = path + ": owned by another user";
        return false;
    }
    // The mask keeps the group and other bits: 0700 passes, while 0750 leaves 0050 and is refused.
    if ((st.st_mode & 0077) != 0) {
        *why = path + ": others have access";
        return false;
    }
    return true;
}

}  // namespace

// An xdg that is null, empty or relative is passed over silently, and an unusable one is only
// logged. The caller gets an error only when the fallback fails as well.
std::optional<std::string> ResolveRuntimeDir(const char* xdg, const std::string& fallbackParent,
                                             bool create, std::string* error) {
    std::string why;
    if (xdg != nullptr && xdg[0] == '/') {
        if (SafeFolder(xdg, true, &why)) return std::string(xdg);
        Log("runtime folder $XDG_RUNTIME_DIR unusable (%s)", why.c_str());
    }
    const std::string fallback = fallbackParent + "/giftfx-" + std::to_string(::geteuid());
    // A folder that already exists is no failure here; the check below decides whether it can be
    // used. Without create, a missing folder is reported by that same check.
    if (create && ::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = fallback + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!SafeFolder(fallback, false, &why)) {
        if (error) *error = why;
        return std::nullopt;
    }
    return fallback;
}

std::optional<std::string> RuntimeDir(bool create, std::string* error) {
    return ResolveRuntimeDir(std::getenv("XDG_RUNTIME_DIR"), "/tmp", create, error);
}

// With no slash and no leading dot, a valid name is a single path component and can't be "." or
// "..".
bool IsValidObjectName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string SharedBlockName() {
    const char* v = std::getenv("GIFTFX_SHM_NAME");
    if (v == nullptr || v[0] == '\0') return kDefaultSharedBlockName;
    if (IsValidObjectName(v)) return v;
    Log("GIFTFX_SHM_NAME \"%s\" is not a valid name; using %s", v, kDefaultSharedBlockName);
    return kDefaultSharedBlockName;
}

std::string HostSocketPath(const std::string& runtimeDir, const std::string& blockName) {
    return runtimeDir + "/" + blockName + ".sock";
}

std::string BlockMutexPath(const std::string& runtimeDir, const std::string& blockName) {
    return runtimeDir + "/" + blockName + "_mtx";
}

std::string InstanceLockPath(const std::string& runtimeDir) {
    return runtimeDir + "/" + kInstanceLockName;
}

}  // namespace platform
