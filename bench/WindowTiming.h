#pragma once

// Timing a window's command: how long it took, the longest time the window's event loop went
// without a turn meanwhile, and, beside it, the longest the machine alone kept bare threads from
// waking; and the processes a real window's bench starts (an X server, busy loops).

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

struct Figure {
    double seconds = 1e300;
    double longestStall = 0;  // milliseconds, over all rounds
    double bareStall = 0;     // the bare threads', likewise
};

struct Measured {
    double seconds, longestStall, bareStall;
};

// Threads that sleep a millisecond at a time, one held to each processor this process may use
// (a stopped processor stalls only what runs on it), and the longest any went without waking.
class BareThreads {
public:
    BareThreads() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) CPU_SET(0, &allowed);
        for (int processor = 0; processor < CPU_SETSIZE; ++processor)
            if (CPU_ISSET(processor, &allowed)) workers.emplace_back([this, processor] { run(processor); });
    }
    ~BareThreads() {
        stopping = true;
        for (std::thread& worker : workers) worker.join();
    }
    double longestStall() const { return longest.load() / 1e6; }

private:
    void run(int processor) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        (void)::sched_setaffinity(0, sizeof one, &one);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        while (!stopping) {
            const timespec millisecond{0, 1000000};
            ::nanosleep(&millisecond, nullptr);
            const qint64 now = clock.nsecsElapsed();
            qint64 seen = longest.load();
            while (now - last > seen && !longest.compare_exchange_weak(seen, now - last)) {
            }
            last = now;
        }
    }
    std::atomic<bool> stopping{false};
    std::atomic<qint64> longest{0};
    std::vector<std::thread> workers;  // last: they start with the members above in place
};

// Runs the event loop from `command` (called at its first turn) until `finished` holds: the
// seconds that took and the longest gap between two turns of the loop, in milliseconds, and
// the bare threads' beside it.
inline Measured timeInLoop(const std::function<void()>& command, const std::function<bool()>& finished) {
    QEventLoop loop;
    QElapsedTimer clock;
    std::optional<BareThreads> bare;
    qint64 last = 0, longest = 0;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (finished()) loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] {
        bare.emplace();
        clock.start();
        last = 0;
        turns.start();
        command();
    });
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    return {seconds, longest / 1e6, bare->longestStall()};
}

inline void note(Figure& figure, const Measured& measured) {
    figure.seconds = std::min(figure.seconds, measured.seconds);
    figure.longestStall = std::max(figure.longestStall, measured.longestStall);
    figure.bareStall = std::max(figure.bareStall, measured.bareStall);
}

// Processes the bench starts and ends: the X server, its window manager, busy loops.
struct Started {
    std::vector<std::unique_ptr<QProcess>> processes;
    QProcess& start(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForStarted();
        return process;
    }
    ~Started() { stop(); }
    void stop() {
        for (auto process = processes.rbegin(); process != processes.rend(); ++process) {
            (*process)->kill();
            (*process)->waitForFinished();
        }
        processes.clear();
    }
};

// An X server of its own (Xvfb), with openbox on it when that is installed, started in `server`:
// the environment a child's real window runs in, and the heading of its lines; none when Xvfb is
// not installed or did not start (`why` says which).
struct XDisplay {
    QProcessEnvironment environment;
    const char* heading;
};
inline std::optional<XDisplay> startXServer(Started& server, const char*& why) {
    if (!QFile::exists(QStringLiteral("/usr/bin/Xvfb"))) {
        why = "Xvfb not installed";
        return std::nullopt;
    }
    QProcess& xvfb = server.start(QStringLiteral("/usr/bin/Xvfb"),
                                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                   QStringLiteral("0"), QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp")});
    if (!xvfb.waitForReadyRead(30000)) {
        why = "Xvfb did not start";
        return std::nullopt;
    }
    const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readAllStandardOutput()).trimmed();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const bool managed = QFile::exists(QStringLiteral("/usr/bin/openbox"));
    if (managed) server.start(QStringLiteral("/usr/bin/openbox"), {}, environment);
    return XDisplay{environment, managed ? "real window (Xvfb, openbox)" : "real window (Xvfb, no window manager)"};
}
