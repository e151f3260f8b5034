/*
 * Tests the suite's own helpers, since a broken one could let other tests pass wrongly or leave
 * things behind. It covers waits that must be able to fail, the printing of Qt values in failure
 * messages, the end of a private bus's socket, and the removal of a tree with awkward names and
 * modes.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include "common/NativeFiles.h"
#include "common/PrivateBus.h"
#include "common/TestDir.h"
#include "common/Waiting.h"

#include <sys/stat.h>

// The suite's waits must be able to fail: a wait that never holds reports a failure, and one that
// holds once events run passes.
TEST(Waiting, AWaitThatNeverHoldsFailsTheTest) {
    // The inner expectation has to fail: the macro catches that failure and passes only if its
    // message contains the given text.
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(waitUntil([] { return false; }, 100)), "waitUntil");
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(waitUntilEqual([] { return 1; }, 2, 100)), "still 1, not 2");
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(waitUntilEqual([] { return QString("caf\u00e9"); }, QString("tea"), 100)),
                            "still \"caf\u00e9\", not \"tea\"");

    bool fired = false;
    // The timer fires only if the wait runs the event loop; a wait that merely slept would never
    // see the flag change.
    QTimer::singleShot(10, [&] { fired = true; });
    EXPECT_TRUE(waitUntil([&] { return fired; }));
    int count = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { ++count; });
    ticks.start(5);
    // Compares a reached threshold, not the count itself, which could step past 3 between two
    // looks.
    EXPECT_TRUE(waitUntilEqual([&] { return count >= 3; }, true));
}

// Failure messages show Qt's text as text, whatever it holds, in every source of an executable.
TEST(Printing, QtValuesPrintAsWhatTheyHold) {
    struct Case {
        std::string printed;
        const char* expected;
    };
    // The lone surrogate and the bytes that are not UTF-8 must come out as escapes. The array with
    // a zero byte is given its length, 6, because a plain C string would end at that byte.
    const Case cases[] = {
        {testing::PrintToString(QString("caf\u00e9 \"a\\b\"")), R"("café \"a\\b\"")"},
        {testing::PrintToString(QString("line\nfeed\x1b[201~\u0085")), R"("line\nfeed\x1B[201~\u0085")"},
        {testing::PrintToString(QString(QChar(0xD800)) + "x"), R"("\uD800x")"},
        {testing::PrintToString(QStringList{"a", "b"}), R"({ "a", "b" })"},
        {testing::PrintToString(QByteArray("caf\xc3\xa9\n")), R"("café\n")"},
        {testing::PrintToString(QByteArray("\xff\xfe/a\0b", 6)), R"("\xFF\xFE/a\x00b")"},
        {testing::PrintToString(QUrl::fromLocalFile("/tmp/a b")), "file:///tmp/a b"},
        {testing::PrintToString(QSize(3, 4)), "3x4"},
        {testing::PrintToString(QRect(1, 2, 3, 4)), "(1, 2) 3x4"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.printed, c.expected);
}

// A test's own session bus leaves no socket in the temporary folder.
TEST(TestSupport, APrivateBusLeavesNoSocketBehind) {
    QString socket;
    {
        const PrivateBus bus;
        if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon here";
        // The capture stops at the first comma, so "unix:path=/tmp/a,guid=1" gives "/tmp/a".
        const QRegularExpression path("unix:path=([^,]+)");
        const QRegularExpressionMatch found = path.match(bus.address);
        ASSERT_TRUE(found.hasMatch()) << bus.address.toStdString();
        socket = found.captured(1);
        ASSERT_TRUE(QFileInfo::exists(socket)) << socket.toStdString();
    }
    // The bus went out of scope above, so its destructor has already run.
    EXPECT_FALSE(QFileInfo::exists(socket)) << socket.toStdString();
}

// What the suite leaves in the temporary folder goes, whatever its names and modes.
TEST(TestSupport, RemovesATreeByItsBytes) {
    const QByteArray root = QFile::encodeName(QDir::tempPath()) + "/leftover";
    ASSERT_EQ(::mkdir(root.constData(), 0700), 0);
    // These bytes are not valid UTF-8, so a removal that passed names through QString could not
    // find the folder again.
    const QByteArray odd = root + "/\xff\xfe";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    writeNativeFile(odd + "/caf\xe9.txt", "x");
    ASSERT_EQ(::symlink("/", (odd + "/root-link").constData()), 0);
    ASSERT_EQ(::mkdir((root + "/closed").constData(), 0700), 0);
    writeNativeFile(root + "/closed/inside", "y");
    // With mode 0 its owner, unless root, can neither list nor enter the folder, so its contents
    // can go only after the mode is changed.
    ASSERT_EQ(::chmod((root + "/closed").constData(), 0), 0);

    EXPECT_TRUE(removeTreeByBytes(root));
    struct stat facts {};
    EXPECT_NE(::lstat(root.constData(), &facts), 0);
    EXPECT_EQ(::stat("/", &facts), 0) << "a link is removed, never followed";
}
