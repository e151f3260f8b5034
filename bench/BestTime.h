#pragma once

#include <QElapsedTimer>

#include <algorithm>

// Best of several runs: the least disturbed by the other work on the machine.
template <typename Work>
double bestMilliseconds(int runs, Work work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}
