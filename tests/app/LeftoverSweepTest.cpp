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
#include "platform/Dialogs.h"
#include "platform/ItemIdentity.h"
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
