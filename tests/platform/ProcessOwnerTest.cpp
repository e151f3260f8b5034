/*
 * Checks that a process is known by its pid together with its start time, and that this pair
 * survives being written as a tag and read back.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "platform/ProcessOwner.h"

TEST(ProcessOwner, TagsRoundTripAndRejectOtherText) {
    const ProcessStamp own = currentProcessStamp();
    EXPECT_GT(own.startTicks, 0u);
    EXPECT_EQ(stampOfProcess(own.pid), own);
    EXPECT_EQ(parseOwnerTag(currentOwnerTag()), own);
    // Each text breaks one rule: a half missing, a letter, a third part, pid 0, a space, a sign,
    // or twenty nines, which overflow 64 bits.
    for (const char* text : {"", "-", "12", "12-", "-12", "a-1", "1-b", "1-2-3", "0-5", "1 -2", "+1-2",
                             "99999999999999999999-1"})
        EXPECT_FALSE(parseOwnerTag(QByteArray(text))) << text;
}

TEST(ProcessOwner, TellsARunningOwnerFromADeadOneAndFromAReusedPid) {
    EXPECT_TRUE(processIsRunning(currentProcessStamp()));

    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const std::optional<ProcessStamp> childStamp = stampOfProcess(child.processId());
    ASSERT_TRUE(childStamp);
    const std::optional<ProcessStamp> readBack = parseOwnerTag(ownerTag(*childStamp));
    ASSERT_TRUE(readBack);
    EXPECT_TRUE(processIsRunning(*readBack));
    EXPECT_FALSE(processIsRunning(ProcessStamp{childStamp->pid, childStamp->startTicks + 1}))
        << "the same pid with another start time is another process";

    child.kill();
    // A killed child keeps its pid until its parent reaps it, so this wait must come before the
    // check.
    child.waitForFinished();
    EXPECT_FALSE(processIsRunning(*readBack));
}
