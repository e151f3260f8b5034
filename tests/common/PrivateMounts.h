#pragma once

// A test that must mount something (a small full volume, a bind mount inside a folder) does it
// in a child process with a mount namespace of its own, so nothing outside the test sees it.

#include <QByteArray>

#include <functional>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/NativeFiles.h"

// Runs `work` in a forked child whose mounts are private to it (root makes a mount namespace of
// its own; anyone else gets one inside a user namespace where they are root, as `unshare -rm`
// does) and answers the text `work` gave back. None when such a namespace cannot be had here, or
// when `work` answers none because a mount it needed was refused.
inline std::optional<QByteArray> inPrivateMounts(const std::function<std::optional<QByteArray>()>& work) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(report[0]);
        const auto answer = [&](const std::optional<QByteArray>& text) {
            const QByteArray sent = text ? '=' + *text : QByteArray("-");
            (void)!::write(report[1], sent.constData(), size_t(sent.size()));
            ::_exit(0);
        };
        if (::unshare(CLONE_NEWNS) != 0) {
            const QByteArray uid = QByteArray::number(::getuid()), gid = QByteArray::number(::getgid());
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) answer(std::nullopt);
            writeNativeFile("/proc/self/setgroups", "deny");
            writeNativeFile("/proc/self/uid_map", "0 " + uid + " 1");
            writeNativeFile("/proc/self/gid_map", "0 " + gid + " 1");
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) answer(std::nullopt);
        answer(work());
    }
    ::close(report[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    if (!text.startsWith('=')) return std::nullopt;
    return text.mid(1);
}
