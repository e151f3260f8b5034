#include "platform/ChildProcess.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Dispatch.h"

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

__attribute__((no_sanitize("address", "undefined"))) bool endsWithParent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    // The parent may have ended before the signal was set: this child then belongs to another
    // process by now, and must not run its program.
    if (::getppid() == parent) return true;
    errno = ESRCH;
    return false;
}

namespace {

// Everything a new child needs, made before it exists: between its start and its program it
// shares this process's memory and may do nothing but system calls.
struct ChildPlan {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* environment = nullptr;
    int streams[3] = {SpawnSetup::nullDevice, SpawnSetup::nullDevice, SpawnSetup::nullDevice};
    int passed = -1;
    const char* workingDirectory = nullptr;
    pid_t parent = -1;
    int error = 0;  // why the child could not run the program, written by the child
};

// Gives the program `source` as its descriptor `target`, kept open across the start of the
// program.
__attribute__((no_sanitize("address", "undefined"))) bool place(int source, int target) {
    if (source == target) return ::fcntl(target, F_SETFD, 0) == 0;
    return ::dup2(source, target) == target;
}

[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void childFails(ChildPlan& plan, int error) {
    plan.error = error;
    ::_exit(127);
}

// The new child, on a stack of its own, up to its program. It runs in this process's memory
// (the thread that started it waits meanwhile), so it touches nothing but its plan and makes no
// call that could take a lock some other thread of this process holds.
[[gnu::noinline]] __attribute__((no_sanitize("address", "undefined"))) int runChildPlan(void* argument) {
    ChildPlan& plan = *static_cast<ChildPlan*>(argument);
    // Default signal handling, whatever this process (which ignores SIGPIPE) does: a handler of
    // ours must not run in the child, in memory it shares with us, once signals are let in.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (signal == SIGKILL || signal == SIGSTOP || ::sigaction(signal, nullptr, &current) != 0) continue;
        const bool handled = (current.sa_flags & SA_SIGINFO) ||
                             (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
        if (handled || signal == SIGPIPE) ::sigaction(signal, &byDefault, nullptr);
    }
    // No child outlives the program, however it ends: the thread that starts it lasts as long as
    // the program (see StartingThread).
    if (!endsWithParent(plan.parent)) childFails(plan, errno);

    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        const int source = plan.streams[stream];
        if (source == SpawnSetup::ourStream) continue;
        if (source != SpawnSetup::nullDevice) {
            if (!place(source, stream)) childFails(plan, errno);
            continue;
        }
        const int null = ::open("/dev/null", (stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (null < 0 || !place(null, stream)) childFails(plan, errno);
        if (null != stream) ::close(null);
    }
    if (plan.passed >= 0 && !place(plan.passed, SpawnSetup::passedNumber)) childFails(plan, errno);
    // The child keeps only its streams and what it was passed. A descriptor that some library
    // of ours opened without close-on-exec would otherwise live on in the child: GLib waits for
    // the end of a pipe of its own when it launches an application, and a long-lived helper
    // holding a copy of that pipe kept the launch (and the main thread) waiting for ever.
    const unsigned firstClosed = plan.passed >= 0 ? SpawnSetup::passedNumber + 1 : STDERR_FILENO + 1;
#ifdef SYS_close_range
    const bool closed = ::syscall(SYS_close_range, firstClosed, ~0U, 0) == 0;
#else
    const bool closed = false;
#endif
    if (!closed) {
        struct rlimit open {};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY
                                ? std::min<rlim_t>(open.rlim_cur, 1 << 20)
                                : 1 << 20;
        for (rlim_t descriptor = firstClosed; descriptor < last; ++descriptor) ::close(int(descriptor));
    }
    if (plan.workingDirectory && ::chdir(plan.workingDirectory) != 0) childFails(plan, errno);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, plan.environment);
    childFails(plan, errno);
}

// Starts the child of `plan` from the calling thread, which waits until the child runs its
// program or has failed to. 0, or an errno value.
int startChild(ChildPlan& plan, pid_t* child) {
    constexpr std::size_t stackSize = 256 * 1024;
    void* const stack = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return errno;
    // Nothing of ours may run in the child before it has put every handler back to default.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    plan.parent = ::getpid();
    const pid_t started = ::clone(&runChildPlan, static_cast<char*>(stack) + stackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::munmap(stack, stackSize);
    if (started < 0) return cloneError;
    if (plan.error) {
        while (::waitpid(started, nullptr, 0) < 0 && errno == EINTR) {}
        return plan.error;
    }
    *child = started;
    return 0;
}

// The kernel sends a child its parent-death signal when the thread that started it ends, not
// the program: children start on one thread that lasts as long as the program, never on a
// pool's thread, which ends after a while idle and would take a healthy helper with it.
struct StartingThread {
    const pid_t process = ::getpid();
    Dispatch::SerialQueue queue;  // never waited for: that would end its thread
};

int startOnStartingThread(ChildPlan& plan, pid_t* child) {
    // Never destroyed: a child may still be started during the program's end.
    static StartingThread* const thread = new StartingThread;
    // A forked copy of the program has the queue but not its thread: it starts its children
    // itself (its only thread then lasts as long as it does).
    if (thread->process != ::getpid()) return startChild(plan, child);
    std::promise<int> outcome;
    std::future<int> started = outcome.get_future();
    thread->queue.async([&] { outcome.set_value(startChild(plan, child)); });
    return started.get();
}

}  // namespace

int spawnChild(pid_t* child, const QByteArray& program, const QList<QByteArray>& arguments, const SpawnSetup& setup,
               char* const* environment) {
    if (!program.startsWith('/')) return ENOENT;
    // A stream's place would be taken before the passed descriptor is placed.
    if (setup.passed >= 0 && setup.passed <= STDERR_FILENO) return EBADF;
    std::vector<QByteArray> words;
    words.reserve(std::size_t(arguments.size()) + 1);
    words.push_back(program);
    for (const QByteArray& argument : arguments) words.push_back(argument);
    std::vector<char*> argv;
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray workingDirectory = setup.workingDirectory;

    ChildPlan plan;
    plan.program = words.front().constData();
    plan.argv = argv.data();
    plan.environment = environment ? environment : environ;
    plan.streams[STDIN_FILENO] = setup.input;
    plan.streams[STDOUT_FILENO] = setup.output;
    plan.streams[STDERR_FILENO] = setup.error;
    plan.passed = setup.passed;
    plan.workingDirectory = workingDirectory.isEmpty() ? nullptr : workingDirectory.constData();
    return startOnStartingThread(plan, child);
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

std::optional<Error> ChildProcess::start(const QByteArray& program, const QList<QByteArray>& arguments, int passed) {
    if (running || pid > 0) return systemError(EBUSY);
    pid_t child = -1;
    SpawnSetup setup;
    setup.passed = passed;
    if (const int failed = spawnChild(&child, program, arguments, setup, environ))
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
    setup.passed = call.passed;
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
