#include "platform/ChildProcess.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

extern char** environ;

namespace {

int openPidDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool signalChild(int pidDescriptor, pid_t pid, int signal) {
#ifdef SYS_pidfd_send_signal
    if (pidDescriptor >= 0) return ::syscall(SYS_pidfd_send_signal, pidDescriptor, signal, nullptr, 0) == 0;
#endif
    // Without a pidfd the child is still ours: it is reaped only by reap(), so its id cannot
    // have been given to another process yet.
    (void)pidDescriptor;
    return ::kill(pid, signal) == 0;
}

void redirect(posix_spawn_file_actions_t* actions, int stream, int target, int nullMode) {
    if (target == SpawnSetup::nullDevice) posix_spawn_file_actions_addopen(actions, stream, "/dev/null", nullMode, 0);
    else if (target != SpawnSetup::ourStream) posix_spawn_file_actions_adddup2(actions, target, stream);
}

// This process's environment without the named variables.
std::vector<QByteArray> environmentWithout(const QList<QByteArray>& removed) {
    std::vector<QByteArray> kept;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray variable(*entry);
        const qsizetype equals = variable.indexOf('=');
        if (removed.contains(equals < 0 ? variable : variable.left(equals))) continue;
        kept.push_back(variable);
    }
    return kept;
}

}  // namespace

int spawnChild(pid_t* child, const QByteArray& program, const QList<QByteArray>& arguments, const SpawnSetup& setup,
               char* const* environment) {
    if (!program.startsWith('/')) return ENOENT;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    redirect(&actions, STDIN_FILENO, setup.input, O_RDONLY);
    redirect(&actions, STDOUT_FILENO, setup.output, O_WRONLY);
    redirect(&actions, STDERR_FILENO, setup.error, O_WRONLY);
    // The child keeps only its three streams. A descriptor that some library of ours opened
    // without close-on-exec would otherwise live on in the child: GLib waits for the end of a
    // pipe of its own when it launches an application, and a long-lived helper holding a copy
    // of that pipe kept the launch (and the main thread) waiting for ever.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!setup.workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, setup.workingDirectory.constData());
    // Default signal handling with nothing blocked, whatever this process (which ignores
    // SIGPIPE) does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<QByteArray> words;
    words.reserve(std::size_t(arguments.size()) + 1);
    words.push_back(program);
    for (const QByteArray& argument : arguments) words.push_back(argument);
    std::vector<char*> argv;
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const int spawned = posix_spawn(child, program.constData(), &actions, &attributes, argv.data(),
                                    environment ? const_cast<char* const*>(environment) : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

namespace {

// The process objects whose children have not been reaped yet, for the program's end. Never
// destroyed: a process object that goes away after that (one with a static owner) still finds it.
struct UnreapedChildren {
    std::mutex lock;
    std::set<ChildProcess*> processes;
};

UnreapedChildren& unreapedChildren() {
    static UnreapedChildren* const children = new UnreapedChildren;
    return *children;
}

void forgetChild(ChildProcess* process) {
    UnreapedChildren& children = unreapedChildren();
    const std::lock_guard<std::mutex> hold(children.lock);
    children.processes.erase(process);
}

}  // namespace

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {}

ChildProcess::~ChildProcess() {
    // Only the process that started the child ends it: a forked copy of the program that
    // destroys its copy of this object has no such child.
    if (running && startedBy == ::getpid()) {
        signalChild(pidDescriptor, pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    if (running) forgetChild(this);
    if (pidDescriptor >= 0) ::close(pidDescriptor);
}

void ChildProcess::endAtExit() {
    if (!running) return;
    signalChild(pidDescriptor, pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    running = false;
}

void ChildProcess::endEveryChildAtExit() {
    UnreapedChildren& children = unreapedChildren();
    const std::lock_guard<std::mutex> hold(children.lock);
    // A forked copy of the program has the objects, but not the children, of its parent.
    const pid_t self = ::getpid();
    for (ChildProcess* process : children.processes)
        if (process->startedBy == self) process->endAtExit();
    children.processes.clear();
}

std::optional<Error> ChildProcess::start(const QByteArray& program, const QList<QByteArray>& arguments) {
    if (running || pid > 0) return systemError(EBUSY);
    pid_t child = -1;
    if (const int failed = spawnChild(&child, program, arguments, SpawnSetup{}, environ))
        return systemError(failed);

    pid = child;
    running = true;
    startedBy = ::getpid();
    // Registered when the first child starts, so it runs before the exit handlers and static
    // destructors of what was made earlier (the media scratch folder a decode writes into).
    static const int endRegistered = std::atexit(&ChildProcess::endEveryChildAtExit);
    (void)endRegistered;
    {
        UnreapedChildren& children = unreapedChildren();
        const std::lock_guard<std::mutex> hold(children.lock);
        children.processes.insert(this);
    }
    pidDescriptor = openPidDescriptor(child);
    if (pidDescriptor >= 0) {
        ::fcntl(pidDescriptor, F_SETFD, FD_CLOEXEC);
        // A pidfd becomes readable when the child ends: no thread waits for it.
        exitNotifier = new QSocketNotifier(qintptr(pidDescriptor), QSocketNotifier::Read, this);
        connect(exitNotifier, &QSocketNotifier::activated, this, &ChildProcess::reap);
    } else {
        exitPoll = new QTimer(this);
        exitPoll->setInterval(50);
        connect(exitPoll, &QTimer::timeout, this, &ChildProcess::reap);
        exitPoll->start();
    }
    return std::nullopt;
}

void ChildProcess::terminate() {
    // Reaped when its pidfd says it has ended, on a later turn: a child the kernel cannot end at
    // once (held in an uninterruptible wait) never holds the main thread.
    if (running) signalChild(pidDescriptor, pid, SIGKILL);
}

void ChildProcess::reap() {
    if (!running) return;
    int wait = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &wait, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return;  // not ended yet (a spurious wake-up)
    running = false;
    forgetChild(this);
    if (exitNotifier) exitNotifier->setEnabled(false);
    if (exitPoll) exitPoll->stop();
    int status = -1;
    if (done > 0 && WIFEXITED(wait)) status = WEXITSTATUS(wait);
    else if (done > 0 && WIFSIGNALED(wait)) status = WTERMSIG(wait);
    Q_EMIT finished(status);
}

ProgramOutcome runProgram(const ProgramCall& call) {
    ProgramOutcome outcome;
    std::vector<QByteArray> variables = environmentWithout(call.removedEnvironment);
    std::vector<char*> environment;
    for (QByteArray& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        outcome.startError = systemError(errno);
        return outcome;
    }
    const bool readOutput = call.readStandardOutput && !call.shareStandardOutput;
    int outputEnds[2] = {-1, -1};
    if (readOutput && ::pipe2(outputEnds, O_CLOEXEC) != 0) {
        outcome.startError = systemError(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return outcome;
    }
    pid_t child = -1;
    SpawnSetup setup;
    setup.output = call.shareStandardOutput ? SpawnSetup::ourStream : readOutput ? outputEnds[1] : SpawnSetup::nullDevice;
    setup.error = call.shareStandardError ? SpawnSetup::ourStream : ends[1];
    setup.workingDirectory = call.workingDirectory;
    const int failed = spawnChild(&child, call.program, call.arguments, setup, environment.data());
    ::close(ends[1]);
    if (readOutput) ::close(outputEnds[1]);
    if (failed) {
        ::close(ends[0]);
        if (readOutput) ::close(outputEnds[0]);
        outcome.startError = systemError(failed);
        return outcome;
    }
    // Both streams are read to their ends before the wait, side by side: a child writing more
    // than a pipe holds would otherwise wait for us while we wait for it.
    constexpr qsizetype kept = 64 * 1024;
    struct Stream {
        int fd;
        QByteArray* into;
    };
    std::vector<Stream> open = {{ends[0], &outcome.standardError}};
    if (readOutput) open.push_back({outputEnds[0], &outcome.standardOutput});
    char buffer[4096];
    while (!open.empty()) {
        std::vector<pollfd> watched;
        for (const Stream& stream : open) watched.push_back({stream.fd, POLLIN, 0});
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = watched.size(); i-- > 0;) {
            if (!watched[i].revents) continue;
            const ssize_t got = ::read(open[i].fd, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                ::close(open[i].fd);
                open.erase(open.begin() + qsizetype(i));
                continue;
            }
            QByteArray& into = *open[i].into;
            if (into.size() < kept) into.append(buffer, std::min<qsizetype>(got, kept - into.size()));
        }
    }
    for (const Stream& stream : open) ::close(stream.fd);
    int wait = 0;
    while (::waitpid(child, &wait, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(wait)) {
        outcome.signalled = true;
        outcome.status = WTERMSIG(wait);
    } else {
        outcome.status = WEXITSTATUS(wait);
    }
    return outcome;
}
