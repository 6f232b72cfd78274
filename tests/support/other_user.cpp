// SPDX-License-Identifier: MIT
#include "support/other_user.h"

#include <sys/wait.h>
#include <unistd.h>

namespace other_user {

// Forks a child that takes uid as its group first, since after setuid it may no longer change
// groups, then runs what; only exit status 0 counts as true, and changes to memory stay in the
// child.
bool as_user(uid_t uid, const std::function<bool()>& what) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() != uid && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(3);
        ::_exit(what() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace other_user
