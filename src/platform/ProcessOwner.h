#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Work files and private folders are left behind when their process is killed. Each one carries
// the stamp of the process that made it, so a later start can tell a dead owner's leftovers from
// the work of a process that is still running. A pid alone is not enough: pids are reused, so
// the stamp also holds the process's start time, which a new process with the same pid never has.
struct ProcessStamp {
    qint64 pid = 0;
    quint64 startTicks = 0;  // start time in clock ticks after boot, from /proc/<pid>/stat

    bool operator==(const ProcessStamp&) const = default;
};

// This process's id: asked of the kernel once, and again in a forked child.
qint64 currentPid();
// This process's stamp.
ProcessStamp currentProcessStamp();
// The stamp of a running process; none when no process has that pid.
std::optional<ProcessStamp> stampOfProcess(qint64 pid);

// The stamp as text fit for a file name: "<pid>-<start ticks>", decimal.
QByteArray ownerTag(const ProcessStamp& stamp);
QByteArray currentOwnerTag();
// The stamp of a tag; none when the text is not exactly a tag.
std::optional<ProcessStamp> parseOwnerTag(QByteArrayView tag);

// True while the process of the stamp runs: the pid is alive and started at the same time.
// The current process always counts as running.
bool processIsRunning(const ProcessStamp& stamp);
// Whether running processes can be told at all. Without /proc every stamp would look dead, so
// nothing may be removed for its owner being gone.
bool processLivenessKnown();
