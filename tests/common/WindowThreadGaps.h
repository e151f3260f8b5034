#pragma once

// How long the window's thread waited between two turns of its event loop. A timer of that thread
// notes each turn; what passed between two turns, less the time the thread spent on a CPU or
// ready to run and waiting for one (the kernel's figures of the thread), is time it slept: in
// the loop's own wait for the next event (the timer's interval at most), or in a call that waits
// for something else, such as a volume that does not answer. A busy machine makes the gaps longer
// but not the sleeps, so a test of the sleeps holds at any load.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

class WindowThreadGaps {
public:
    WindowThreadGaps() {
        clock.start();
        lastWorked = worked();
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { turn(); });
        timer.start();
    }

    // Counts from now on.
    void restart() {
        last = clock.nsecsElapsed();
        lastWorked = worked();
        longestSleep = longestGap = 0;
    }
    // The longest sleep of the thread between two turns since the last restart, in milliseconds.
    qint64 longestSleepMilliseconds() {
        turn();
        return longestSleep / 1000000;
    }
    // The longest time between two turns, whatever the thread did meanwhile, in milliseconds.
    qint64 longestGapMilliseconds() {
        turn();
        return longestGap / 1000000;
    }

private:
    // The calling thread's time on a CPU and waiting for one, in nanoseconds; 0 where the kernel
    // keeps no such figures (every gap then counts as sleep).
    static qint64 worked() {
        const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (file < 0) return 0;
        char text[128] = {};
        const ssize_t got = ::read(file, text, sizeof text - 1);
        ::close(file);
        if (got <= 0) return 0;
        char* end = nullptr;
        const long long running = std::strtoll(text, &end, 10);
        const long long waiting = std::strtoll(end, nullptr, 10);
        return qint64(running) + qint64(waiting);
    }

    void turn() {
        const qint64 now = clock.nsecsElapsed();
        const qint64 work = worked();
        const qint64 gap = now - last;
        longestGap = std::max(longestGap, gap);
        longestSleep = std::max(longestSleep, gap - (work - lastWorked));
        last = now;
        lastWorked = work;
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastWorked = 0;
    qint64 longestSleep = 0;
    qint64 longestGap = 0;
};
