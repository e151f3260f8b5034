#pragma once

// Two real users of one group, as the members of a folder the group shares: a test of what one
// member can do to another's items acts as each in a child process of its own. Switching users
// needs root (or CAP_SETUID), which CI has; a child that cannot switch exits with 77, so its test
// can skip.

#include <functional>
#include <grp.h>
#include <vector>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace GroupMembers {

constexpr uid_t victim = 61001, member = 61002;
constexpr gid_t group = 61000;
// Another group, which a test may put one of them in besides the shared one (`alsoIn`).
constexpr gid_t otherGroup = 61004;

// Starts `work` in a child process as `user` of the group (and of the groups `alsoIn`), with the
// group's usual umask; the child exits with what `work` answers, or 77 when it cannot switch.
inline pid_t start(uid_t user, const std::function<int()>& work, std::vector<gid_t> alsoIn = {}) {
    alsoIn.insert(alsoIn.begin(), group);
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (::setgroups(alsoIn.size(), alsoIn.data()) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(user, user, user) != 0)
        ::_exit(77);
    ::umask(002);
    ::_exit(work());
}

// What the child answered, 128 + the signal that ended it, or -1.
inline int waitFor(pid_t child) {
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int as(uid_t user, const std::function<int()>& work) { return waitFor(start(user, work)); }

}  // namespace GroupMembers
