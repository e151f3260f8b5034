#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include "common/NativeFiles.h"
#include "common/TestDir.h"
#include "common/Waiting.h"

#include <sys/stat.h>

// The suite's waits must be able to fail: a wait that never holds reports a failure, and one that
// holds once events run passes.
TEST(Waiting, AWaitThatNeverHoldsFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(waitUntil([] { return false; }, 100)), "waitUntil");
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(waitUntilEqual([] { return 1; }, 2, 100)), "still 1, not 2");

    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    EXPECT_TRUE(waitUntil([&] { return fired; }));
    int count = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { ++count; });
    ticks.start(5);
    EXPECT_TRUE(waitUntilEqual([&] { return count >= 3; }, true));
}

// What the suite leaves in the temporary folder goes, whatever its names and modes.
TEST(TestSupport, RemovesATreeByItsBytes) {
    const QByteArray root = QFile::encodeName(QDir::tempPath()) + "/leftover";
    ASSERT_EQ(::mkdir(root.constData(), 0700), 0);
    const QByteArray odd = root + "/\xff\xfe";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    writeNativeFile(odd + "/caf\xe9.txt", "x");
    ASSERT_EQ(::symlink("/", (odd + "/root-link").constData()), 0);
    ASSERT_EQ(::mkdir((root + "/closed").constData(), 0700), 0);
    writeNativeFile(root + "/closed/inside", "y");
    ASSERT_EQ(::chmod((root + "/closed").constData(), 0), 0);

    EXPECT_TRUE(removeTreeByBytes(root));
    struct stat facts {};
    EXPECT_NE(::lstat(root.constData(), &facts), 0);
    EXPECT_EQ(::stat("/", &facts), 0) << "a link is removed, never followed";
}
