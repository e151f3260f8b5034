#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <optional>
#include <sys/types.h>

#include "platform/Error.h"

class QSocketNotifier;
class QTimer;

// A helper program run as a child process: an absolute program path and an argument vector of
// native bytes, never a shell, so a file name reaches the program exactly as the disk stores it
// and nothing in it is read as shell syntax. Standard input, output and error are the null
// device. The end of the child is reported on the main thread through `finished`. No child
// outlives the program: one still running when the program ends (also through exit(), without
// the event loop's quit, or with its process object never destroyed) is killed and reaped then,
// and the kernel kills it when the program ends in any other way (a signal, a crash; see
// spawnChild).
class ChildProcess : public QObject {
    Q_OBJECT
public:
    explicit ChildProcess(QObject* parent = nullptr);
    // A child still running when its process object goes away is killed and reaped, so it
    // neither outlives the program's interest in it nor stays behind as a zombie.
    ~ChildProcess() override;

    // Starts `program` with `arguments` (the words after the program's name); a `passed`
    // descriptor becomes the child's descriptor SpawnSetup::passedNumber. An error, with the
    // system's sentence as its message, when the child cannot be started.
    std::optional<Error> start(const QByteArray& program, const QList<QByteArray>& arguments, int passed = -1);

    bool isRunning() const { return running; }
    // Ends a running child at once (SIGKILL); `finished` follows once it is reaped. It is not
    // asked first: a request to end reaches a child only where it listens, and ffmpeg waiting to
    // open a FIFO takes SIGTERM and goes on waiting for ever.
    void terminate();
    // How long a long-lived helper asked to end (SIGTERM) gets before it is killed.
    static constexpr int terminationGrace = 2000;  // milliseconds

Q_SIGNALS:
    // The exit status of a child that exited, or the number of the signal that ended it.
    void finished(int terminationStatus);

private:
    void reap();
    // Kills and reaps the child where the program ends (see the class comment).
    void endAtExit();
    static void endEveryChildAtExit();

    pid_t pid = -1;
    pid_t startedBy = -1;    // the process whose child it is
    int pidDescriptor = -1;  // a pidfd: signals never reach a recycled process id
    bool running = false;
    QSocketNotifier* exitNotifier = nullptr;
    QTimer* exitPoll = nullptr;  // where the kernel has no pidfd
};

// A helper program run to its end on the calling thread (a background one: it blocks for as
// long as the program runs). As above: an absolute program path, an argument vector of native
// bytes, no shell; standard input is the null device; standard output is the null device (or
// read, when the call asks for it) and standard error is read, unless the call shares ours (the
// child's report then appears among our own lines, and nothing of it is read).
struct ProgramCall {
    QByteArray program;
    QList<QByteArray> arguments;
    QByteArray workingDirectory;           // native path; empty keeps the caller's
    QList<QByteArray> removedEnvironment;  // variables the child must not see
    bool shareStandardOutput = false;
    bool shareStandardError = false;
    bool readStandardOutput = false;  // some programs (zip) report their errors there
    int passed = -1;  // a descriptor the child gets as SpawnSetup::passedNumber
};

struct ProgramOutcome {
    std::optional<Error> startError;  // the program could not be started
    int status = 0;                   // the exit status, or the number of the signal that ended it
    bool signalled = false;
    QByteArray standardError;         // at most its first 64 KiB; the rest is read and dropped
    QByteArray standardOutput;        // the same, when the call read it
};

ProgramOutcome runProgram(const ProgramCall& call);

// The set-up of one spawned child below the two forms above, for a caller that keeps its own
// pipes to the child (a long-lived helper spoken to over its standard streams).
struct SpawnSetup {
    static constexpr int nullDevice = -1;
    static constexpr int ourStream = -2;  // the child shares this process's stream
    // Each stream: the null device, ours, or a descriptor the child gets in its place.
    int input = nullDevice;
    int output = nullDevice;
    int error = nullDevice;
    // A descriptor (3 or above) the child gets as its descriptor `passedNumber` (a file it reads
    // as "/dev/fd/3"), or none. Nothing else of this process's is open in the child.
    int passed = -1;
    static constexpr int passedNumber = 3;
    QByteArray workingDirectory;  // native path; empty keeps the caller's
};

// Starts `program` (an absolute path; the argument vector's first word) with `arguments`, never
// through a shell, with default signal handling and nothing blocked. The environment is this
// process's when `environment` is null. 0, or an errno value. The child ends with the program,
// however the program ends: it is started from a thread that lasts as long as the program (from
// any thread that calls this), with a parent-death signal set before it runs its program.
int spawnChild(pid_t* child, const QByteArray& program, const QList<QByteArray>& arguments, const SpawnSetup& setup,
               char* const* environment = nullptr);

// For a child that a library forks itself (QProcess), called in the child before it runs its
// program: the kernel kills the child when the thread of `parent` (the process that started it)
// that started it ends, or at once when `parent` has ended already (false then, with errno set:
// the child exits). Makes system calls only, as a forked child may.
bool endsWithParent(pid_t parent);
