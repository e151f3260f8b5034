#include "phone/PhoneBridge.h"

#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "wire/WireJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace PhoneBridge {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<qint64> watchdogMilliseconds{60000};
std::atomic<qint64> stallMilliseconds{300000};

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
    QByteArray pending;       // bytes read past the last line
    qsizetype scanned = 0;    // bytes of `pending` known to hold no line feed
    bool ended = false;       // its output reached the end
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

    SpawnSetup setup;
    setup.input = toHelper[0];
    setup.output = fromHelper[1];
    pid_t pid = -1;
    const int spawned = spawnChild(&pid, program, {"--serve"}, setup);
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
    helper = Helper{pid, toHelper[1], fromHelper[0], {}, 0, false};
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
// nothing). None when reading fails, the deadline passes or the line runs past the limit
// (no phonewire writes such a line: it is garbled).
std::optional<QByteArray> readLine(const std::optional<Clock::time_point>& deadline) {
    // Reading a whole pipe's worth at a time keeps a long listing fast; what lies past the
    // line stays for the next read, as it would in the pipe.
    char chunk[65536];
    for (;;) {
        const qsizetype feed = helper->pending.indexOf('\n', helper->scanned);
        if (feed >= 0) {
            if (std::size_t(feed) > wire::maximumLineBytes) return std::nullopt;
            QByteArray line = helper->pending.left(feed);
            helper->pending.remove(0, feed + 1);
            helper->scanned = 0;
            return line;
        }
        helper->scanned = helper->pending.size();
        if (std::size_t(helper->pending.size()) > wire::maximumLineBytes) return std::nullopt;
        if (helper->ended) {
            QByteArray rest;
            rest.swap(helper->pending);
            helper->scanned = 0;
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

// The request line, or none when a word is not valid text: a lone surrogate has no UTF-8
// form, and sending a replacement character would name another item or file.
std::optional<QByteArray> requestLine(const QStringList& words) {
    nlohmann::json array = nlohmann::json::array();
    for (const QString& word : words) {
        if (!QStringView(word).isValidUtf16()) return std::nullopt;
        array.push_back(word.toStdString());
    }
    return QByteArray::fromStdString(wire::serialize(array)) + '\n';
}

Clock::time_point after(const std::atomic<qint64>& milliseconds) {
    return Clock::now() + std::chrono::milliseconds(milliseconds.load());
}

void exchange(const QStringList& words, const ProgressCallback& progress, const DoneCallback& done) {
    PhoneReply reply = defaultReply();
    bool succeeded = false;
    [&] {
        const std::optional<QByteArray> line = requestLine(words);
        if (!line) {
            // Nothing was sent, so the helper is as good as before.
            reply.error = QStringLiteral("A name or path is not valid text and cannot be sent to the phone.");
            succeeded = true;
            return;
        }
        if (!helperRunning() && !launch()) return;
        if (!helper || helper->input < 0 || helper->output < 0) return;
        // Everything but a transfer must be answered within the watchdog's time, writing
        // included. A transfer takes as long as the file needs, but the phone must show it is
        // still moving: each progress line gives it the stall time again.
        const QString word = words.isEmpty() ? QString() : words.first();
        const bool transfer = word == "get" || word == "put";
        std::optional<Clock::time_point> deadline = after(transfer ? stallMilliseconds : watchdogMilliseconds);
        if (!writeLine(*line, deadline)) return;
        for (;;) {
            const std::optional<QByteArray> text = readLine(deadline);
            if (!text) return;
            std::optional<PhoneReply> decoded = PhoneReply::fromLine(*text);
            if (!decoded) return;
            if (decoded->progress) {
                if (progress) Dispatch::onMain([progress, value = *decoded->progress] { progress(value); });
                if (transfer) deadline = after(stallMilliseconds);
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

void setStallInterval(std::chrono::milliseconds interval) { stallMilliseconds.store(interval.count()); }

void stop() {
    queue().async([] { endHelper(); });
}

}  // namespace PhoneBridge
