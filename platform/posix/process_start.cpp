/*
 * Starts a program through posix_spawn, with a file action for stdin and an attribute for the new
 * session, and releases both objects whatever the outcome. The child is not waited for here.
 */
#include "platform/posix/process_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace platform {

int StartDetached(const std::string& program, const std::vector<std::string>& args, std::string* error) {
    std::vector<char*> argv;
    // The pointers borrow from program and args, which must stay unchanged until posix_spawn
    // returns. The program's path doubles as argv[0].
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A session of its own: the starter's terminal or process group ending doesn't end it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // The program is taken as a path, with no search through PATH. The error comes back as the
    // result, not in errno.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = program + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

}  // namespace platform
