#include "platform/ProcessOwner.h"

#include <QFile>

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace {

// Field 22 of /proc/<pid>/stat. The command name in field 2 may hold spaces and parentheses,
// so the fields are counted from the last ')'.
std::optional<quint64> startTicksOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const quint64 ticks = fields[19].toULongLong(&ok);
    return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

std::atomic<qint64> knownPid{0};

void forgetPid() { knownPid.store(0, std::memory_order_relaxed); }

}  // namespace

qint64 currentPid() {
    qint64 pid = knownPid.load(std::memory_order_relaxed);
    if (pid != 0) return pid;
    // A forked child is a process of its own: it asks again.
    [[maybe_unused]] static const int watchingForks = ::pthread_atfork(nullptr, nullptr, forgetPid);
    pid = ::getpid();
    knownPid.store(pid, std::memory_order_relaxed);
    return pid;
}

ProcessStamp currentProcessStamp() {
    // Read once per thread and process: a forked child is a process of its own, with its own stamp.
    thread_local ProcessStamp stamp;
    const qint64 pid = currentPid();
    if (stamp.pid != pid) stamp = ProcessStamp{pid, startTicksOf(pid).value_or(0)};
    return stamp;
}

std::optional<ProcessStamp> stampOfProcess(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    const std::optional<quint64> ticks = startTicksOf(pid);
    return ticks ? std::optional<ProcessStamp>(ProcessStamp{pid, *ticks}) : std::nullopt;
}

QByteArray ownerTag(const ProcessStamp& stamp) {
    return QByteArray::number(stamp.pid) + '-' + QByteArray::number(stamp.startTicks);
}

QByteArray currentOwnerTag() {
    return ownerTag(currentProcessStamp());
}

std::optional<ProcessStamp> parseOwnerTag(QByteArrayView tag) {
    const qsizetype dash = tag.indexOf('-');
    if (dash <= 0 || dash == tag.size() - 1)
        return std::nullopt;
    const auto digitsOnly = [](QByteArrayView text) {
        for (char c : text)
            if (c < '0' || c > '9')
                return false;
        return !text.isEmpty();
    };
    const QByteArrayView pidText = tag.first(dash);
    const QByteArrayView ticksText = tag.sliced(dash + 1);
    if (!digitsOnly(pidText) || !digitsOnly(ticksText))
        return std::nullopt;
    bool pidOk = false, ticksOk = false;
    const qint64 pid = pidText.toByteArray().toLongLong(&pidOk);
    const quint64 ticks = ticksText.toByteArray().toULongLong(&ticksOk);
    if (!pidOk || !ticksOk || pid <= 0)
        return std::nullopt;
    return ProcessStamp{pid, ticks};
}

bool processLivenessKnown() { return currentProcessStamp().startTicks != 0 && stampOfProcess(::getpid()); }

bool processIsRunning(const ProcessStamp& stamp) {
    if (stamp == currentProcessStamp())
        return true;
    const std::optional<ProcessStamp> now = stampOfProcess(stamp.pid);
    return now && *now == stamp;
}
