#include "phone/PhoneBridge.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace PhoneBridge {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<qint64> watchdogMilliseconds{60000};

// The queue and its state are never destroyed: at exit a transfer may still be waiting on the
// helper, and the program must neither wait for it nor pull its state away underneath it.
// The helper sees the end of its input when this process ends and ends itself.
Dispatch::SerialQueue& queue() {
    static Dispatch::SerialQueue* const serial = new Dispatch::SerialQueue;
    return *serial;
}

struct Settings {
    std::mutex mutex;
    QString helperOverride;
};

Settings& settings() {
    static Settings* const shared = new Settings;
    return *shared;
}

// A write to a helper that has exited must fail with EPIPE, not end the program. A handler
// the program installed itself is left alone.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
}

// The running phonewire and our ends of its pipes. Touched only on the queue.
struct Helper {
    pid_t pid = -1;
    int input = -1;   // its standard input
    int output = -1;  // its standard output
    QByteArray pending;  // bytes read past the last line
    bool ended = false;  // its output reached the end
};
std::optional<Helper>& helper = *new std::optional<Helper>;

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Ends the helper and reaps it, so no zombie outlives an exchange.
void endHelper() {
    if (!helper) return;
    closeDescriptor(helper->input);
    closeDescriptor(helper->output);
    if (helper->pid > 0) {
        ::kill(helper->pid, SIGTERM);
        const auto giveUp = Clock::now() + std::chrono::seconds(2);
        pid_t reaped = 0;
        while ((reaped = ::waitpid(helper->pid, nullptr, WNOHANG)) == 0 && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (reaped == 0) {
            ::kill(helper->pid, SIGKILL);
            while (::waitpid(helper->pid, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }
    helper.reset();
}

bool helperRunning() {
    if (!helper) return false;
    const pid_t reaped = ::waitpid(helper->pid, nullptr, WNOHANG);
    if (reaped == 0) return true;
    // It ended on its own (end of input, a bad line, a crash): it is reaped now.
    helper->pid = -1;
    endHelper();
    return false;
}

QString defaultHelperPath() {
    const QString beside = QCoreApplication::applicationDirPath() + "/phonewire";
    if (QFileInfo(beside).isExecutable()) return beside;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../libexec/tarnwell/phonewire");
}

bool launch() {
    const QByteArray program = QFile::encodeName(helperPath());
    int toHelper[2] = {-1, -1};
    int fromHelper[2] = {-1, -1};
    if (pipe2(toHelper, O_CLOEXEC) != 0) return false;
    if (pipe2(fromHelper, O_CLOEXEC) != 0) {
        ::close(toHelper[0]);
        ::close(toHelper[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHelper[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromHelper[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The helper starts with default signal handling and nothing blocked, whatever this
    // process (which ignores SIGPIPE) does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char arg0[] = "phonewire";
    char arg1[] = "--serve";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(toHelper[0]);
    ::close(fromHelper[1]);
    if (spawned != 0) {
        ::close(toHelper[1]);
        ::close(fromHelper[0]);
        return false;
    }
    // Writes wait in poll() with the watchdog's deadline instead of blocking on a full pipe.
    fcntl(toHelper[1], F_SETFL, fcntl(toHelper[1], F_GETFL) | O_NONBLOCK);
    endHelper();
    helper = Helper{pid, toHelper[1], fromHelper[0], {}, false};
    return true;
}

// Milliseconds left until `deadline` for poll(), -1 for none, 0 once it has passed.
int pollTimeout(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<qint64>(left, 1 << 30));
}

bool waitFor(int fd, short events, const std::optional<Clock::time_point>& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, pollTimeout(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;  // the watchdog's time is up
        if (errno != EINTR) return false;
    }
}

bool writeLine(const QByteArray& line, const std::optional<Clock::time_point>& deadline) {
    qsizetype sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::write(helper->input, line.constData() + sent, std::size_t(line.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && waitFor(helper->input, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

// One line without its line feed; at the end of output, whatever came before it (maybe
// nothing). None when reading fails or the deadline passes.
std::optional<QByteArray> readLine(const std::optional<Clock::time_point>& deadline) {
    // Reading a whole pipe's worth at a time keeps a long listing fast; what lies past the
    // line stays for the next read, as it would in the pipe.
    char chunk[65536];
    for (;;) {
        const qsizetype feed = helper->pending.indexOf('\n');
        if (feed >= 0) {
            QByteArray line = helper->pending.left(feed);
            helper->pending.remove(0, feed + 1);
            return line;
        }
        if (helper->ended) {
            QByteArray rest;
            rest.swap(helper->pending);
            return rest;
        }
        if (!waitFor(helper->output, POLLIN, deadline)) return std::nullopt;
        const ssize_t n = ::read(helper->output, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) helper->ended = true;
        else helper->pending.append(chunk, n);
    }
}

void exchange(const QStringList& words, const ProgressCallback& progress, const DoneCallback& done) {
    PhoneReply reply = defaultReply();
    bool succeeded = false;
    [&] {
        if (!helperRunning() && !launch()) return;
        if (!helper || helper->input < 0 || helper->output < 0) return;
        // Transfers take as long as the file needs; everything else has a deadline that covers
        // the whole exchange, writing included.
        std::optional<Clock::time_point> deadline;
        const QString word = words.isEmpty() ? QString() : words.first();
        if (word != "get" && word != "put")
            deadline = Clock::now() + std::chrono::milliseconds(watchdogMilliseconds.load());
        const QByteArray line = QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact) + '\n';
        if (!writeLine(line, deadline)) return;
        for (;;) {
            const std::optional<QByteArray> text = readLine(deadline);
            if (!text) return;
            std::optional<PhoneReply> decoded = PhoneReply::fromLine(*text);
            if (!decoded) return;
            if (decoded->progress) {
                if (progress) Dispatch::onMain([progress, value = *decoded->progress] { progress(value); });
                continue;
            }
            reply = std::move(*decoded);
            succeeded = true;
            return;
        }
    }();
    if (!succeeded) endHelper();
    if (done) Dispatch::onMain([done, reply = std::move(reply)] { done(reply); });
}

}  // namespace

void run(const QStringList& words, ProgressCallback progress, DoneCallback done) {
    ignoreBrokenPipes();
    queue().async([words, progress = std::move(progress), done = std::move(done)] {
        exchange(words, progress, done);
    });
}

PhoneReply defaultReply() {
    PhoneReply reply;
    reply.error = QStringLiteral("Android connection unavailable. Click Refresh to reconnect.");
    return reply;
}

void setHelperPath(const QString& path) {
    std::lock_guard lock(settings().mutex);
    settings().helperOverride = path;
}

QString helperPath() {
    {
        std::lock_guard lock(settings().mutex);
        if (!settings().helperOverride.isEmpty()) return settings().helperOverride;
    }
    return defaultHelperPath();
}

void setWatchdogInterval(std::chrono::milliseconds interval) { watchdogMilliseconds.store(interval.count()); }

void stop() {
    queue().async([] { endHelper(); });
}

}  // namespace PhoneBridge
