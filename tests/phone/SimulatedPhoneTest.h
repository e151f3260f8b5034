#pragma once

#include "phone/PhoneBridge.h"
#include "phone/SimulatedPhoneFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Runs the main loop until `finished` holds (or 20 s pass, which fails the test).
inline void waitUntil(const std::function<bool()>& finished) {
    ASSERT_TRUE(QTest::qWaitFor(finished, 20000)) << "timed out";
}

// A test that talks to a real phonewire serving a simulated phone of its own. Subclasses fill
// `phone` in their SetUp, then call usePhone().
class SimulatedPhoneTest : public testing::Test {
protected:
    void usePhone() {
        phone.save();
        phone.install();
        PhoneBridge::setHelperPath(PHONEWIRE_PATH);
        PhoneBridge::setWatchdogInterval(std::chrono::seconds(60));
        // The next request starts a phonewire that serves this test's phone.
        PhoneBridge::stop();
    }

    QTemporaryDir dir;
    SimulatedPhoneFixture phone{dir.path() + "/phone"};
};
