#include "media/MediaHelper.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <sys/stat.h>

#include "platform/Dispatch.h"
#include "platform/HelperProcess.h"
#include "platform/NativePath.h"
#include "wire/WireJson.h"

namespace MediaHelper {

namespace {

using Clock = HelperProcess::Clock;

constexpr int helperLimit = 4;
constexpr auto idleLife = std::chrono::seconds(30);
constexpr auto pictureDeadline = std::chrono::seconds(20);
constexpr auto peaksDeadline = std::chrono::minutes(2);
constexpr qsizetype failedLimit = 4096;
// A reply object holds at most one array of numbers.
constexpr int replyDepth = 2;

struct Idle {
    std::unique_ptr<HelperProcess> helper;
    Clock::time_point since;
};

// Never destroyed: at exit a request may still be waiting on a helper. The helpers see the end
// of their input when this process ends, and end themselves.
struct Pool {
    std::mutex mutex;
    std::condition_variable handedBack;
    std::vector<Idle> idle;
    int lent = 0;            // helpers serving a request, or being started for one
    QSet<qint64> running;    // the process ids of every helper
    QSet<QString> failed;    // files that cost a helper its life or its deadline
    bool reapPlanned = false;
    std::optional<std::chrono::milliseconds> testDeadline;
};

Pool& pool() {
    static Pool* const shared = new Pool;
    return *shared;
}

HelperLocation& helperLocation() {
    static HelperLocation* const shared = new HelperLocation(QStringLiteral("tarnwell-media"));
    return *shared;
}

// Ends a helper outside the lock: ending one that hangs waits for it.
void end(std::unique_ptr<HelperProcess> helper) {
    if (!helper) return;
    const qint64 pid = helper->processID();
    helper.reset();
    std::lock_guard lock(pool().mutex);
    pool().running.remove(pid);
}

void planReaping();

// Ends the helpers that have had nothing to do for `idleLife`.
void reapIdle() {
    std::vector<std::unique_ptr<HelperProcess>> ended;
    {
        std::lock_guard lock(pool().mutex);
        pool().reapPlanned = false;
        const Clock::time_point limit = Clock::now() - idleLife;
        std::erase_if(pool().idle, [&](Idle& idle) {
            if (idle.since > limit) return false;
            ended.push_back(std::move(idle.helper));
            return true;
        });
        if (!pool().idle.empty()) planReaping();
    }
    for (auto& helper : ended) end(std::move(helper));
}

// Called with the lock held.
void planReaping() {
    if (pool().reapPlanned) return;
    pool().reapPlanned = true;
    // Ending a helper may wait, so it never happens on the main thread.
    Dispatch::afterOnMain(int(std::chrono::milliseconds(idleLife).count()) + 100,
                          [] { Dispatch::onPool(reapIdle); });
}

// A helper for one request: an idle one, else a new one while fewer than `helperLimit` run,
// else the next one handed back. `reused` tells which. None when none can be started.
std::unique_ptr<HelperProcess> borrow(bool* reused) {
    const QString path = helperPath();
    std::unique_lock lock(pool().mutex);
    for (;;) {
        while (!pool().idle.empty()) {
            std::unique_ptr<HelperProcess> helper = std::move(pool().idle.back().helper);
            pool().idle.pop_back();
            const qint64 pid = helper->processID();
            if (helper->running()) {
                ++pool().lent;
                *reused = true;
                return helper;
            }
            // It ended while idle (killed from outside): it was reaped just now.
            pool().running.remove(pid);
        }
        if (pool().lent < helperLimit) break;
        pool().handedBack.wait(lock);
    }
    ++pool().lent;
    lock.unlock();
    std::unique_ptr<HelperProcess> helper = HelperProcess::start(QFile::encodeName(path), {"--serve"});
    lock.lock();
    if (helper) pool().running.insert(helper->processID());
    else {
        --pool().lent;
        pool().handedBack.notify_one();
    }
    *reused = false;
    return helper;
}

// Hands a helper back after its request; none when it was ended.
void handBack(std::unique_ptr<HelperProcess> helper) {
    std::lock_guard lock(pool().mutex);
    --pool().lent;
    if (helper) {
        pool().idle.push_back(Idle{std::move(helper), Clock::now()});
        planReaping();
    }
    pool().handedBack.notify_one();
}

// The file as it is now (its path, modification time and size), so an edited file is tried
// again; none when it cannot be looked at.
std::optional<QString> identity(const QUrl& url) {
    struct stat facts {};
    if (::stat(nativePath(url).constData(), &facts) != 0) return std::nullopt;
    return pathKey(url) + QLatin1Char('|') + QString::number(qlonglong(facts.st_mtim.tv_sec)) + QLatin1Char('.') +
           QString::number(qlonglong(facts.st_mtim.tv_nsec)) + QLatin1Char('|') + QString::number(qlonglong(facts.st_size));
}

void rememberFailure(const std::optional<QString>& file) {
    if (!file) return;
    std::lock_guard lock(pool().mutex);
    // Bounded: once full, the set starts again with only the newest file.
    if (pool().failed.size() >= failedLimit) pool().failed.clear();
    pool().failed.insert(*file);
}

// How an exchange ended: with a reply, with the helper's end (its input or output closed), or
// with a helper that is not to be trusted with another file (out of time, or it wrote
// something that is no reply).
enum class Outcome { answered, ended, failed };

Outcome exchange(HelperProcess& helper, const QByteArray& line, Clock::time_point deadline, nlohmann::json* reply) {
    if (!helper.writeLine(line, deadline)) return Clock::now() < deadline ? Outcome::ended : Outcome::failed;
    const std::optional<QByteArray> text = helper.readLine(deadline, wire::maximumLineBytes);
    if (!text) return Outcome::failed;
    std::optional<nlohmann::json> value =
        wire::parse(std::string_view(text->constData(), std::size_t(text->size())), replyDepth);
    if (!value || !value->is_object()) return helper.outputEnded() ? Outcome::ended : Outcome::failed;
    *reply = std::move(*value);
    return Outcome::answered;
}

// The helper's answer to `command` for the file; none when it answered with an error, died,
// ran out of time or has failed on the file before.
std::optional<nlohmann::json> request(const char* command, const QUrl& url, std::chrono::milliseconds usualDeadline) {
    if (!url.isLocalFile()) return std::nullopt;
    const std::optional<QString> file = identity(url);
    std::chrono::milliseconds allowed = usualDeadline;
    {
        std::lock_guard lock(pool().mutex);
        if (file && pool().failed.contains(*file)) return std::nullopt;
        if (pool().testDeadline) allowed = *pool().testDeadline;
    }
    const nlohmann::json words = nlohmann::json::array({command, url.toEncoded().toStdString()});
    const QByteArray line = QByteArray::fromStdString(wire::serialize(words)) + '\n';
    // A helper that had been waiting may have been ended in the meantime (by the system, by a
    // person): when it turns out gone, the file gets one fresh helper before it is blamed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool reused = false;
        std::unique_ptr<HelperProcess> helper = borrow(&reused);
        if (!helper) return std::nullopt;
        nlohmann::json reply;
        const Outcome outcome = exchange(*helper, line, Clock::now() + allowed, &reply);
        if (outcome == Outcome::answered) {
            handBack(std::move(helper));
            if (reply.contains("error")) return std::nullopt;
            return reply;
        }
        end(std::move(helper));
        handBack(nullptr);
        if (outcome == Outcome::ended && reused) continue;
        rememberFailure(file);
        return std::nullopt;
    }
    rememberFailure(file);
    return std::nullopt;
}

std::optional<double> number(const nlohmann::json& reply, const char* key) {
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

}  // namespace

std::optional<QString> thumbnail(const QUrl& url) {
    const std::optional<nlohmann::json> reply = request("thumbnail", url, pictureDeadline);
    if (!reply) return std::nullopt;
    const auto path = reply->find("path");
    if (path == reply->end() || !path->is_string() || path->get_ref<const std::string&>().empty()) return std::nullopt;
    return QString::fromStdString(path->get<std::string>());
}

std::optional<QSizeF> videoSize(const QUrl& url) {
    const std::optional<nlohmann::json> reply = request("dimensions", url, pictureDeadline);
    if (!reply) return std::nullopt;
    const std::optional<double> width = number(*reply, "width");
    const std::optional<double> height = number(*reply, "height");
    if (!width || !height) return std::nullopt;
    return QSizeF(*width, *height);
}

std::optional<QList<float>> waveformPeaks(const QUrl& url) {
    const std::optional<nlohmann::json> reply = request("peaks", url, peaksDeadline);
    if (!reply) return std::nullopt;
    const auto values = reply->find("peaks");
    if (values == reply->end() || !values->is_array()) return std::nullopt;
    QList<float> peaks;
    peaks.reserve(qsizetype(values->size()));
    for (const nlohmann::json& value : *values) {
        if (!value.is_number()) return std::nullopt;
        // A peak is a share of full scale; a helper that says 1e308 would otherwise hand the
        // waveform an infinite bar once the value is narrowed to a float.
        peaks.append(float(std::clamp(value.get<double>(), 0.0, 1.0)));
    }
    return peaks;
}

void setHelperPath(const QString& path) { helperLocation().setOverride(path); }

QString helperPath() { return helperLocation().path(); }

void setDeadlineForTesting(std::optional<std::chrono::milliseconds> deadline) {
    std::lock_guard lock(pool().mutex);
    pool().testDeadline = deadline;
}

QList<qint64> runningHelpersForTesting() {
    std::lock_guard lock(pool().mutex);
    return pool().running.values();
}

void resetForTesting() {
    std::vector<Idle> idle;
    {
        std::lock_guard lock(pool().mutex);
        idle.swap(pool().idle);
        pool().failed.clear();
    }
    for (Idle& each : idle) end(std::move(each.helper));
}

}  // namespace MediaHelper
