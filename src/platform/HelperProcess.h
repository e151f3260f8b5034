#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <sys/types.h>

#include "platform/Poll.h"

// A helper program that the app keeps running and speaks to in lines over its standard input
// and output (phonewire, the media helper). Every wait has a deadline, so a helper that hangs
// costs its caller that time and no more. Used by one thread at a time.
class HelperProcess {
public:
    using Clock = Poll::Clock;
    // None: as long as it takes.
    using Deadline = Poll::Deadline;

    // Starts `program` (an absolute path) with `arguments`, never through a shell; its standard
    // input and output are pipes to us, its standard error the null device. None when it
    // cannot be started. It ends with the program, however the program ends (see spawnChild),
    // whichever thread started it. From the first start on, the program ignores SIGPIPE (unless
    // it set a handler of its own), so that writing to a helper that has gone fails instead.
    static std::unique_ptr<HelperProcess> start(const QByteArray& program, const QList<QByteArray>& arguments);
    // Ends the helper (asked first, killed when it has not ended within the grace a ChildProcess
    // gets) and reaps it, so no zombie outlives it.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    pid_t processID() const { return pid; }
    // Whether it still runs; one that has ended on its own (end of input, a crash) is reaped.
    bool running();

    // Writes the whole line, its line feed included; false when the helper has gone or the
    // deadline passed first.
    bool writeLine(const QByteArray& line, const Deadline& deadline);

    // The next line without its line feed; at the end of the helper's output, whatever came
    // before it (maybe nothing). None when reading fails, the deadline passes or the line runs
    // past `limit` bytes.
    std::optional<QByteArray> readLine(const Deadline& deadline, std::size_t limit);
    // Whether its output has reached the end: it has ended, or is ending.
    bool outputEnded() const { return ended; }

private:
    HelperProcess(pid_t pid, int input, int output) : pid(pid), input(input), output(output) {}

    pid_t pid = -1;
    int input = -1;   // its standard input
    int output = -1;  // its standard output
    QByteArray pending;     // bytes read past the last line
    qsizetype scanned = 0;  // bytes of `pending` known to hold no line feed
    bool ended = false;     // its output reached the end
};

// Where a helper program of ours lies: beside the application's executable (so a build runs
// its own helpers), else in the installation's helper folder (../libexec/tarnwell/ from there
// with the usual layout).
QString helperProgramPath(const QString& name);

// The helper program a feature runs: helperProgramPath(name), unless a path was set in its place
// (tests run a stand-in). Safe to use from any thread.
class HelperLocation {
public:
    explicit HelperLocation(QString name) : name(std::move(name)) {}
    // An empty path goes back to the program of that name.
    void setOverride(const QString& path);
    QString path() const;

private:
    const QString name;
    mutable std::mutex mutex;
    QString override;
};
