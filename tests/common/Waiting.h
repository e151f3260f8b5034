#pragma once

// The suite's one way of waiting: events run until a condition holds or the time is up, and the
// answer goes under ASSERT_TRUE or EXPECT_TRUE. QtTest's waiting checks report to QtTest alone, so
// inside a GoogleTest test a failed one would only return, and the test would pass.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include "common/QtPrinters.h"

// Runs the event loop until `done` holds or `milliseconds` pass; answers whether it held.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Objects let go with deleteLater() go as they would in the application's own loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop until `value()` equals `expected` or `milliseconds` pass; a failure names
// the last value seen.
template <typename Value, typename Expected>
testing::AssertionResult waitUntilEqual(Value value, const Expected& expected, int milliseconds = 5000) {
    auto seen = value();
    const bool held = waitUntil([&] {
        seen = value();
        return seen == expected;
    }, milliseconds);
    if (held) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "after " << milliseconds << " ms still " << testing::PrintToString(seen)
                                       << ", not " << testing::PrintToString(expected);
}

// Runs the event loop for `milliseconds`.
inline void spin(int milliseconds) {
    waitUntil([] { return false; }, milliseconds);
}
