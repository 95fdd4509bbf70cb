#pragma once
// Where the process's named objects live: the user's runtime folder, and the names in it.
#include <optional>
#include <string>

namespace platform {

/// The shared block's default name; the socket and the "_mtx" lock are named after it.
inline constexpr const char* kDefaultSharedBlockName = "kvGiftEffectShare";
/// The single-instance lock's file name.
inline constexpr const char* kInstanceLockName = "CuYtebPhncaiYrj";

/// $XDG_RUNTIME_DIR when it is usable, otherwise /tmp/giftfx-UID (created with mode 0700 when
/// create is true). Usable means: an absolute path to a folder owned by this user with no
/// access for others. nullopt with a reason when neither can be used.
std::optional<std::string> RuntimeDir(bool create, std::string* error);

/// The same rule with its inputs spelled out (xdg may be null; fallbackParent stands for /tmp).
std::optional<std::string> ResolveRuntimeDir(const char* xdg, const std::string& fallbackParent,
                                             bool create, std::string* error);

/// GIFTFX_SHM_NAME when set to a valid name (letters, digits, '.', '_', '-'; at most 64),
/// otherwise kDefaultSharedBlockName. A test and integration knob: the POSIX shared-memory
/// namespace is global, so parallel test runs each need their own name.
std::string SharedBlockName();
bool IsValidObjectName(const std::string& name);

/// dir/NAME.sock: the host socket.
std::string HostSocketPath(const std::string& runtimeDir, const std::string& blockName);
/// dir/NAME_mtx: the lock held around the handle write.
std::string BlockMutexPath(const std::string& runtimeDir, const std::string& blockName);
/// dir/CuYtebPhncaiYrj: the single-instance lock.
std::string InstanceLockPath(const std::string& runtimeDir);

}  // namespace platform
