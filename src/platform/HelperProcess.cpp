/*
 * Runs a helper program as a child process and exchanges lines with it over two pipes. start()
 * makes the pipes, spawns the child and keeps one end of each; writeLine() and readLine() then
 * wait under the caller's deadline, and the destructor closes both ends, stops the child and reaps
 * it. Bytes read past one line stay in `pending` for the next readLine(). The path functions
 * choose between a set override and a place derived from the application's folder.
 */
#include "platform/HelperProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/ChildProcess.h"

#ifndef TARNWELL_HELPER_DIR
#define TARNWELL_HELPER_DIR "../libexec/tarnwell"
#endif

namespace {

// A write to a helper that has exited must fail with EPIPE, not end the program. A handler the
// program installed itself is left alone.
void ignoreBrokenPipes() {
    // The action for a signal belongs to the whole process, so one check serves every thread that
    // starts helpers.
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    });
}

}  // namespace

std::unique_ptr<HelperProcess> HelperProcess::start(const QByteArray& program, const QList<QByteArray>& arguments) {
    ignoreBrokenPipes();
    int toHelper[2] = {-1, -1};
    int fromHelper[2] = {-1, -1};
    if (pipe2(toHelper, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(fromHelper, O_CLOEXEC) != 0) {
        ::close(toHelper[0]);
        ::close(toHelper[1]);
        return nullptr;
    }
    SpawnSetup setup;
    setup.input = toHelper[0];
    setup.output = fromHelper[1];
    pid_t pid = -1;
    // Our copies of the helper's two ends are closed right after this, started or not: while we
    // held the write end of its output, read() would never report the end.
    const int spawned = spawnChild(&pid, program, arguments, setup);
    ::close(toHelper[0]);
    ::close(fromHelper[1]);
    if (spawned != 0) {
        ::close(toHelper[1]);
        ::close(fromHelper[0]);
        return nullptr;
    }
    // Writes wait in poll() with the caller's deadline instead of blocking on a full pipe.
    fcntl(toHelper[1], F_SETFL, fcntl(toHelper[1], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<HelperProcess>(new HelperProcess(pid, toHelper[1], fromHelper[0]));
}

HelperProcess::~HelperProcess() {
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto giveUp = Clock::now() + std::chrono::milliseconds(ChildProcess::terminationGrace);
    pid_t reaped = 0;
    // waitpid() gives 0 while the child runs, and its pid or -1 once there is nothing left to wait
    // for; only 0 leads on to SIGKILL.
    while ((reaped = ::waitpid(pid, nullptr, WNOHANG)) == 0 && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (reaped == 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
}

bool HelperProcess::running() {
    if (pid <= 0) return false;
    if (::waitpid(pid, nullptr, WNOHANG) == 0) return true;
    // A reaped pid can be given to another process, so it is forgotten here and the destructor
    // signals nobody.
    pid = -1;
    return false;
}

bool HelperProcess::writeLine(const QByteArray& line, const Deadline& deadline) {
    qsizetype sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::write(input, line.constData() + sent, std::size_t(line.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the pipe is full. When the wait fails after a partial write, the helper
        // already has the first `sent` bytes of the line.
        if (n < 0 && errno == EAGAIN && Poll::waitFor(input, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

std::optional<QByteArray> HelperProcess::readLine(const Deadline& deadline, std::size_t limit) {
    // Reading a whole pipe's worth at a time keeps long replies fast; what lies past the line
    // stays for the next read, as it would in the pipe.
    char chunk[65536];
    for (;;) {
        const qsizetype feed = pending.indexOf('\n', scanned);
        if (feed >= 0) {
            if (std::size_t(feed) > limit) return std::nullopt;
            // With "ab\ncd" pending, `feed` is 2: "ab" is returned, three bytes go and "cd" stays.
            QByteArray line = pending.left(feed);
            pending.remove(0, feed + 1);
            scanned = 0;
            return line;
        }
        scanned = pending.size();
        // A line of exactly `limit` bytes still passes; one byte more without a line feed is
        // refused, and stays pending.
        if (std::size_t(pending.size()) > limit) return std::nullopt;
        if (ended) {
            QByteArray rest;
            rest.swap(pending);
            scanned = 0;
            return rest;
        }
        // After a timeout the partial line stays in `pending`, so a later call carries on with it.
        if (!Poll::waitFor(output, POLLIN, deadline)) return std::nullopt;
        const ssize_t n = ::read(output, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) ended = true;
        else pending.append(chunk, n);
    }
}

QString helperProgramPath(const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath();
    const QString beside = folder + QLatin1Char('/') + name;
    if (QFileInfo(beside).isExecutable()) return beside;
    // From /usr/bin with the default folder, "phonewire" gives /usr/libexec/tarnwell/phonewire;
    // whether it exists is not checked.
    return QDir::cleanPath(folder + QStringLiteral("/" TARNWELL_HELPER_DIR "/") + name);
}

void HelperLocation::setOverride(const QString& path) {
    std::lock_guard lock(mutex);
    override = path;
}

QString HelperLocation::path() const {
    {
        std::lock_guard lock(mutex);
        if (!override.isEmpty()) return override;
    }
    return helperProgramPath(name);
}
