#pragma once

// A part of a test that runs in a process of its own, started afresh: a forked child of a test
// process has only the thread that forked, while the thread pools it inherited still count their
// other threads as waiting for work, so work handed to a pool there may never run. The current
// test runs again, alone, in a new process of this test program, which finds the part's name in
// TestPart::current() and does that part only, ending with its answer (`::_exit`); optionally as
// another user of the group of GroupMembers.h (which needs root or CAP_SETUID: a child that
// cannot switch exits with 77).

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include "common/GroupMembers.h"

namespace TestPart {

constexpr const char* partVariable = "TARNWELL_TEST_PART";

// The part this process runs; empty in the test's own process.
inline QByteArray current() { return qgetenv(partVariable); }

// Starts `part` of the current test in a new process, as `user` (0: as this process's user),
// with `environment` set; descriptors not marked close-on-exec stay open in it (pipes made by
// ::pipe, whose numbers the environment can name). Answers its process id, for
// GroupMembers::waitFor.
inline pid_t start(const QByteArray& part, uid_t user, const QList<std::pair<QByteArray, QByteArray>>& environment = {}) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QByteArray filter = QByteArray("--gtest_filter=") + test->test_suite_name() + '.' + test->name();
    char program[PATH_MAX] = {};
    if (::readlink("/proc/self/exe", program, sizeof program - 1) <= 0) return -1;
    // Opened while this process may still reach it: the program may lie in a folder only this
    // user may enter (a clone in a private temporary folder), which another user's path could
    // not pass. Started through the descriptor, only its own rights count.
    const int image = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (image < 0) return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(image);
        return child;
    }
    if (user != 0) {
        const gid_t groups[] = {GroupMembers::group};
        if (::setgroups(1, groups) != 0 || ::setresgid(GroupMembers::group, GroupMembers::group, GroupMembers::group) != 0 ||
            ::setresuid(user, user, user) != 0)
            ::_exit(77);
        ::umask(002);
    }
    ::setenv(partVariable, part.constData(), 1);
    for (const auto& [name, value] : environment) ::setenv(name.constData(), value.constData(), 1);
    // Its own report is the answer it exits with; the test's output stays the test's.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
    char* const arguments[] = {program, const_cast<char*>(filter.constData()), nullptr};
    ::fexecve(image, arguments, environ);
    ::_exit(127);
}

}  // namespace TestPart
