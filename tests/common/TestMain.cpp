#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include <glib.h>
#include <unistd.h>

#include "common/PrivateMounts.h"
#include "common/TestDir.h"
#include "media/PlayerEnvironment.h"
#include "platform/Defaults.h"

int main(int argc, char** argv) {
    // A test run again with mounts of its own (see PrivateMounts.h): no thread has started yet.
    makeMountsPrivateWhenAsked();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The player's libraries as the program sets them up: among others, off JACK, whose library
    // leaves its database in /dev/shm even when no JACK server answers.
    preparePlayerEnvironment();
    // Should a JACK client start all the same, the database it made goes with this program.
    const QByteArray jackDatabase = "/dev/shm/jack_db-" + QByteArray::number(::getuid());
    const bool jackDatabaseWasThere = ::access(jackDatabase.constData(), F_OK) == 0;
    // Before anything is made there: the private home is a temporary folder too.
    const QByteArray temporary = usePrivateTemporaryFolder(QFileInfo(QFile::decodeName(argv[0])).fileName().toLocal8Bit());
    usePrivateHome();
    // GLib reads the XDG folders once per process, at its first use, and GIO finds applications
    // there. Read now, they are the folders the global test environments fill; otherwise whichever
    // test first asked GIO anything, from a private home of its own, would decide for the rest.
    g_get_user_data_dir();
    g_get_user_config_dir();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // Work still queued would make its folders again after the removal: let it land first.
    Defaults::finishSavesQueued();
    QThreadPool::globalInstance()->waitForDone();
    // Names that are not text outlive QTemporaryDir, which cannot name them; children a test
    // forked and ended with exit() never come back here, so only this process removes it.
    if (!temporary.isEmpty()) removeTreeByBytes(temporary);
    if (!jackDatabaseWasThere) removeTreeByBytes(jackDatabase);
    return failed;
}
