#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/LeftoverSweep.h"
#include "common/NativeFiles.h"
#include "common/ScopedHome.h"
#include "common/Waiting.h"
#include "fileops/TransferWork.h"
#include "platform/Dialogs.h"
#include "platform/ItemIdentity.h"
#include "platform/NativePath.h"
#include "platform/Removal.h"

// A Permanently Delete in a folder anyone may write to is killed once its item is in its work
// folder, and a folder of the same name is made meanwhile. The next start's sweep removes what
// was confirmed and tells, in one alert, that the item (holding a folder changed after the
// question) waits in the work folder, and where.
TEST(LeftoverSweep, WhatAnInterruptedDeletionKeepsIsToldOnceInOneAlert) {
    ScopedHome home;
    QTemporaryDir dir;
    const QByteArray open = QFile::encodeName(dir.path()) + "/Open", junk = open + "/Junk";
    ASSERT_EQ(::mkdir(open.constData(), 0777), 0);
    ASSERT_EQ(::chmod(open.constData(), 0777), 0);
    ASSERT_EQ(::mkdir(junk.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((junk + "/Kept").constData(), 0755), 0);
    writeNativeFile(junk + "/junk.txt", "junk");
    const std::optional<ItemIdentity> chosen = identityOf(junk);
    ASSERT_TRUE(chosen);
    const ChangeMark asked = changeMarkNow();
    writeNativeFile(junk + "/Kept/new.txt", "new");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        injectAfterTakingIn([] { ::kill(::getpid(), SIGKILL); });
        (void)removeChosenItem(junk, *chosen, asked);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the deletion was not killed in its work folder";
    ASSERT_EQ(::mkdir(junk.constData(), 0755), 0);

    Dialogs::startScript();
    sweepLeftovers();
    ASSERT_TRUE(waitUntil([] { return !Dialogs::records().isEmpty(); }, 30000));
    const QList<Dialogs::Record> said = Dialogs::records();
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0].title, QStringLiteral("Some items of an interrupted deletion were not deleted"));
    EXPECT_TRUE(said[0].text.startsWith(QStringLiteral("\u201CJunk\u201D could not be put back")) &&
                said[0].text.contains(QFile::decodeName(open) + QStringLiteral("/.Tarnwell-")))
        << said[0].text.toStdString();
    Dialogs::stopScript();
}

// A move out of a folder anyone may write to is killed while its item waits in its work folder.
// The next start's sweep puts the item back and tells so in an alert of its own, in a move's
// words.
TEST(LeftoverSweep, AnInterruptedMoveIsToldInAMovesWords) {
    ScopedHome home;
    QTemporaryDir dir;
    const QByteArray open = QFile::encodeName(dir.path()) + "/Open", mine = QFile::encodeName(dir.path()) + "/Mine";
    ASSERT_EQ(::mkdir(open.constData(), 0777), 0);
    ASSERT_EQ(::chmod(open.constData(), 0777), 0);
    ASSERT_EQ(::mkdir(mine.constData(), 0700), 0);
    writeNativeFile(open + "/Draft.txt", "draft");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        injectAfterTakingIn([] { ::kill(::getpid(), SIGKILL); });
        TransferWork work({{urlFromNativePath(open + "/Draft.txt"), urlFromNativePath(mine + "/Draft.txt")}}, true);
        work.run();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the move was not killed in its work folder";

    Dialogs::startScript();
    sweepLeftovers();
    ASSERT_TRUE(waitUntil([] { return !Dialogs::records().isEmpty(); }, 30000));
    const QList<Dialogs::Record> said = Dialogs::records();
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0].title, QStringLiteral("Some items of an interrupted move were not moved"));
    EXPECT_EQ(said[0].text, QStringLiteral("\u201CDraft.txt\u201D was not moved, because the move was interrupted: it is back in \u201C") +
                                QFile::decodeName(open) + QStringLiteral("\u201D."));
    EXPECT_EQ(readNativeFile(open + "/Draft.txt"), "draft");
    Dialogs::stopScript();
}
