#include "phone/PhoneBridge.h"

#include "phone/PhoneName.h"
#include "platform/Dispatch.h"
#include "platform/HelperProcess.h"
#include "wire/WireJson.h"

#include <QFile>

#include <atomic>
#include <memory>
#include <optional>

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

HelperLocation& helperLocation() {
    static HelperLocation* const shared = new HelperLocation(QStringLiteral("phonewire"));
    return *shared;
}

// The running phonewire. Touched only on the queue.
std::unique_ptr<HelperProcess>& helper = *new std::unique_ptr<HelperProcess>;

void endHelper() { helper.reset(); }

bool helperRunning() {
    if (!helper) return false;
    if (helper->running()) return true;
    // It ended on its own (end of input, a bad line, a crash): it is reaped now.
    endHelper();
    return false;
}

bool launch() {
    std::unique_ptr<HelperProcess> started = HelperProcess::start(QFile::encodeName(helperPath()), {"--serve"});
    if (!started) return false;
    helper = std::move(started);
    return true;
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
        // Everything but a transfer must be answered within the watchdog's time, writing
        // included. A transfer takes as long as the file needs, but the phone must show it is
        // still moving: each progress line gives it the stall time again.
        const QString word = words.isEmpty() ? QString() : words.first();
        const bool transfer = word == "get" || word == "put";
        std::optional<Clock::time_point> deadline = after(transfer ? stallMilliseconds : watchdogMilliseconds);
        if (!helper->writeLine(*line, deadline)) return;
        for (;;) {
            // No phonewire writes a line past the limit: such a line is garbled.
            const std::optional<QByteArray> text = helper->readLine(deadline, wire::maximumLineBytes);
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
    Dispatch::onMain([words, done, reply = std::move(reply)] {
        PhoneName::takeReply(words, reply);
        if (done) done(reply);
    });
}

}  // namespace

void run(const QStringList& words, ProgressCallback progress, DoneCallback done) {
    queue().async([words, progress = std::move(progress), done = std::move(done)] {
        exchange(words, progress, done);
    });
}

PhoneReply defaultReply() {
    PhoneReply reply;
    reply.error = QStringLiteral("Android connection unavailable. Click Refresh to reconnect.");
    return reply;
}

void setHelperPath(const QString& path) { helperLocation().setOverride(path); }

QString helperPath() { return helperLocation().path(); }

void setWatchdogInterval(std::chrono::milliseconds interval) { watchdogMilliseconds.store(interval.count()); }

void setStallInterval(std::chrono::milliseconds interval) { stallMilliseconds.store(interval.count()); }

void stop() {
    queue().async([] { endHelper(); });
}

}  // namespace PhoneBridge
