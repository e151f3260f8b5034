#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QAction>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

#include <sys/mount.h>

#include "common/PrivateMounts.h"
#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "media/MediaImagesSupport.h"
#include "platform/Defaults.h"
#include "settings/FolderColors.h"
#include "explorer/Explorer.h"
#include "selftest/PinnedStoreSelfTest.h"
#include "selftest/ScriptedSelfTest.h"
#include "selftest/SelfCheckRun.h"

namespace {

Outcome selfTest(const QProcessEnvironment& environment) { return runTarnwell(environment, {"--self-test"}); }

// The passes the whole run prints, in order, with the media fixtures given: one list, kept in a
// file of its own so a change of a check's words is one line there.
QStringList expectedPasses() {
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/selftest/SelfTestPasses.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList passes;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#')) passes.append(line);
    return passes;
}

// The optional media groups get their files from outside the run: a picture and a film of 320
// by 180, and the same film turned upright by its display matrix.
void makeMediaFixtures(const PrivateWorld& world) {
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(world.dir.path("media/image.png")));
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=10", "-t", "2", "-c:v",
                            "mpeg4", "-y", world.dir.path("media/video.mp4")});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::copy(world.dir.path("media/video.mp4"), world.dir.path("media/portrait.mp4")));
    ASSERT_TRUE(turnFirstTrackQuarter(world.dir.path("media/portrait.mp4")));
}

TEST(ScriptedSelfTest, EveryCheckPassesAndTheUsersSettingsStayAsTheyWere) {
    PrivateWorld world;
    makeMediaFixtures(world);
    // The colour checks write the user's own colour dictionary: what was there must stay.
    world.write("config/tarnwell/local.merrit.tarnwell.json",
                R"({"folder.colors.v1": {"/somewhere/Photos": "#12AB34"}})");
    QProcessEnvironment environment = world.environment();
    environment.insert("TARNWELL_VIDEO_TEST", world.dir.path("media/video.mp4"));
    environment.insert("TARNWELL_DIMENSIONS_FIXTURES", world.dir.path("media"));

    const Outcome run = selfTest(environment);
    ASSERT_EQ(run.status, 0) << run.lines.join('\n').toStdString();
    ASSERT_FALSE(run.lines.isEmpty());
    for (const QString& line : run.lines) EXPECT_FALSE(line.startsWith("FAIL")) << line.toStdString();

    const QRegularExpression last("^ALL TESTS PASSED \u2014 (.*/Tarnwell-QA-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12})$");
    const QRegularExpressionMatch match = last.match(run.lines.last());
    ASSERT_TRUE(match.hasMatch()) << run.lines.last().toStdString();
    const QString fixture = match.captured(1);
    EXPECT_EQ(QDir(fixture).canonicalPath(), QDir(world.dir.path("tmp") + "/" + QDir(fixture).dirName()).canonicalPath())
        << "the fixture lies in the temporary folder and stays there";

    // Every check ran, in its place, under its own words: the whole list of passes, not a sample.
    QStringList passes;
    for (const QString& line : run.lines)
        if (line.startsWith("PASS: ")) passes.append(line.mid(6));
    const QStringList expected = expectedPasses();
    ASSERT_FALSE(expected.isEmpty());
    qsizetype same = 0;
    while (same < passes.size() && same < expected.size() && passes[same] == expected[same]) ++same;
    EXPECT_EQ(passes.size(), expected.size());
    if (same < std::max(passes.size(), expected.size()))
        ADD_FAILURE() << "pass " << same + 1 << " is \"" << passes.value(same).toStdString() << "\" where \""
                      << expected.value(same).toStdString() << "\" was due";
    // The phone groups end the run: their last check comes right before the final line.
    ASSERT_GE(run.lines.size(), 2);
    EXPECT_EQ(run.lines[run.lines.size() - 2], "PASS: " + expected.last());

    // The run kept its pins in its own suite, wrote no last folder, and left no trace of the
    // pinned store's own self-check.
    const QJsonObject standard = world.settings("local.merrit.tarnwell");
    EXPECT_FALSE(standard.contains("lastFolder"));
    EXPECT_FALSE(standard.contains("pinnedFolders.v1"));
    EXPECT_EQ(standard.value("folder.colors.v1").toObject(), QJsonObject({{"/somewhere/Photos", "#12AB34"}}));
    const QJsonObject session = world.settings("local.merrit.tarnwell.testsession");
    ASSERT_TRUE(session.contains("pinnedFolders.v1"));
    for (const QJsonValue pin : session.value("pinnedFolders.v1").toArray())
        EXPECT_FALSE(pin.toString().startsWith("android:")) << "the phone pin is taken back: " << pin.toString().toStdString();
    for (const QString& name : world.entries("config/tarnwell"))
        EXPECT_FALSE(name.startsWith("Tarnwell.PinnedStoreTests.")) << name.toStdString();
    for (const QString& name : world.entries("tmp")) EXPECT_FALSE(name.startsWith("Tarnwell-pins-")) << name.toStdString();
}

// The program keeps its player off JACK by itself, started as a user starts it (without the tests'
// own settings of the audio libraries): on a machine without a sound server, JACK's library leaves
// its database in /dev/shm though no JACK server answers. A run plays songs; it has a /dev/shm of
// its own, which it leaves as empty as it found it.
TEST(ScriptedSelfTest, ARunThatPlaysLeavesNothingInSharedMemory) {
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "needs mounts of its own";
    ASSERT_EQ(::mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=16m,mode=1777"), 0);
    PrivateWorld world;
    QProcessEnvironment environment = world.environment();
    for (const char* name : {"GST_PLUGIN_FEATURE_RANK", "ALSOFT_DRIVERS"}) environment.remove(name);

    const Outcome run = selfTest(environment);
    ASSERT_TRUE(run.lines.contains("PASS: decodes flac for inline playback")) << run.lines.join('\n').toStdString();
    EXPECT_EQ(QDir("/dev/shm").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A step the run cannot do without (here: any folder in a temporary folder where nothing can be
// made, as in /proc even for root) ends it with one line and status 1; the pinned store's check,
// which runs first, cleans up.
TEST(ScriptedSelfTest, AStepThatCannotBeDoneEndsTheRunWithOneFailLine) {
    PrivateWorld world;
    QProcessEnvironment environment = world.environment();
    environment.insert("TMPDIR", "/proc");

    const Outcome run = selfTest(environment);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 1) << run.lines.join('\n').toStdString();
    EXPECT_TRUE(run.lines.first().startsWith("FAIL: pinned folder store self-test: ")) << run.lines.first().toStdString();
    for (const QString& name : world.entries("config/tarnwell"))
        EXPECT_FALSE(name.startsWith("Tarnwell.PinnedStoreTests.")) << "nothing of the isolated suite stays";
}

// In process, so the clean-up is seen from outside the check itself: a file-system failure
// half-way still removes the suite it had written to.
TEST(PinnedStoreSelfTest, AFailureHalfWayLeavesNoSuiteBehind) {
    ScopedHome home;
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", "/proc");
    const std::optional<Error> failed = runPinnedStoreTests();
    qputenv("TMPDIR", savedTemporary);
    if (savedTemporary.isNull()) qunsetenv("TMPDIR");

    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->domain, "posix");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/tarnwell";
    EXPECT_EQ(QDir(config).entryList(QDir::Files | QDir::Hidden), QStringList());

    EXPECT_FALSE(runPinnedStoreTests()) << "with a usable temporary folder every check holds";
    EXPECT_EQ(QDir(config).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The check of the folder-colour item holds only for an item whose command opens the picker:
// an enabled item without a command, or with another one, fails it.
TEST(ScriptedSelfTest, TheFolderColorCheckNeedsAnItemThatOpensThePicker) {
    ScopedHome home;
    Defaults::resetForTesting();
    TestDir dir({"Mixed/"});
    const QUrl mixed = QUrl::fromLocalFile(dir.path("Mixed"));
    Explorer window(QUrl::fromLocalFile(dir.path()));
    QMenu menu;
    EXPECT_TRUE(folderColorItemOpensPicker(window.folderColorMenu({mixed}, &menu)));
    EXPECT_FALSE(FolderColors::shared().hex(mixed)) << "the picker was closed unanswered";

    QAction bare(QStringLiteral("Folder color\u2026"));
    EXPECT_FALSE(folderColorItemOpensPicker(&bare));
    int other = 0;
    QObject::connect(&bare, &QAction::triggered, [&other] { ++other; });
    EXPECT_FALSE(folderColorItemOpensPicker(&bare));
    EXPECT_EQ(other, 1);
}

}  // namespace
