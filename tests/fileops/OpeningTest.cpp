/*
 * Checks what opening an item does, through the Explorer window and through the Workspace calls
 * beside it. Items meant for other programs go to a recorder application, which SetUp of the
 * global environment makes the default before the first test. It writes each argument to one
 * record file shared by the whole run, so the record is removed before a test starts opening
 * things, and tests wait for a number of lines before comparing them. Where the window must refuse
 * instead, Dialogs runs scripted and the tests read the alerts from its records.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include "common/DesktopRecorder.h"
#include "common/PrivateMounts.h"
#include "common/TestDir.h"
#include "common/Waiting.h"
#include "common/WindowThreadGaps.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/ListedWindow.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "platform/ProgramEnvironment.h"
#include "platform/Workspace.h"

namespace {

// A desktop application of our own, made the default for the types the tests open, that
// writes each argument it receives as one line. It is installed before anything asks GIO.
struct RecorderApplication : ::testing::Environment {
    // Empty until SetUp runs. The functions below read it to find the record, so they are of use
    // only inside a test.
    static inline QString folder;
    static QString record() { return recorderRecord(folder); }

    void SetUp() override {
        // No test may reach the user's file manager over the session bus.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The process id keeps the records of two runs at the same time apart.
        folder = QDir::tempPath() + "/tarnwell-recorder-" + QString::number(QCoreApplication::applicationPid());
        // DefaultApplicationIsTheUsersChoice compares against this id. A type missing from the
        // list would not reach the recorder, and a test waiting for it would run into its timeout.
        installRecorderApplication(folder, "tarnwell-test-recorder.desktop",
                                   {"text/plain", "application/x-shellscript", "application/x-desktop", "inode/directory"},
                                   false);
    }
    void TearDown() override { QDir(folder).removeRecursively(); }
};

// Registered during static initialization, so before RUN_ALL_TESTS. GoogleTest owns the object and
// deletes it; nothing here may.
const auto* recorder = ::testing::AddGlobalTestEnvironment(new RecorderApplication);

QStringList received() { return recorderReceived(RecorderApplication::folder); }

// For tests that open two items: the lines may arrive in either order, and a set compares equal
// both ways. It also merges repeated lines.
QSet<QString> receivedSet() {
    const QStringList lines = received();
    return QSet<QString>(lines.begin(), lines.end());
}

// Keeps the event loop running for up to ten seconds until at least `count` lines are there. More
// lines also satisfy it, so callers compare the content afterwards.
bool receivedCount(int count) {
    return QTest::qWaitFor([count] { return received().size() >= count; }, 10000);
}

// A shell script only its owner may run, and a desktop entry named `name` that runs `exec`.
void writeScript(const QString& path, const QByteArray& text) {
    QFile script(path);
    // A failed ASSERT leaves only this helper; the calling test goes on, already marked as failed.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + text);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
void writeDesktopEntry(const QString& path, const QByteArray& name, const QByteArray& exec) {
    QFile entry(path);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // `name` and `exec` go in as they are, so the caller has to pass an Exec value that is already
    // quoted as needed.
    entry.write("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    entry.close();
}

struct Opening : ::testing::Test {
    // Holds quotes, spaces, a semicolon and two forms of command substitution. A shell that
    // expanded it could run `touch pwned` and leave a file of that name behind.
    const QString oddName = "it's $(touch pwned); \"x\" `id`.txt";
    // Declared before the window, which takes its path; members are destroyed in reverse order, so
    // the window goes before its folder.
    TestDir dir{{"folder/", "folder/inner.txt", "other/", "Thing.app/", "Thing.app/Contents/", "notes.txt"}};
    Explorer window{QUrl::fromLocalFile(dir.path())};
    void SetUp() override {
        // A line left by an earlier test would otherwise count towards this test's receivedCount.
        QFile::remove(RecorderApplication::record());
        dir.create({oddName});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        showListing(window);
        Dialogs::startScript();
    }
    void TearDown() override { Dialogs::stopScript(); }

    QPoint rowCentre(const QString& name) {
        const int row = rowOf(window, name);
        // The point is in viewport coordinates, as the mouse events below need. Nothing scrolls
        // here, so the row has to be in view already.
        return window.table->visualRect(window.table->model()->index(row, 0)).center();
    }
    // The events of a real double-click: press, release, press, the double-click, release.
    void doubleClick(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* viewport = window.table->viewport();
        const QPoint at = rowCentre(name);
        QTest::mousePress(viewport, Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, at);
        QTest::mousePress(viewport, Qt::LeftButton, modifiers, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, at);
    }
};

TEST_F(Opening, DoubleClickOnAFolderNavigatesWithHistory) {
    doubleClick("folder");
    const TabState& tab = window.tabs[window.active];
    EXPECT_EQ(tab.url.toLocalFile(), dir.path("folder"));
    // The folder is appended to the same tab's history: entry 0 is the start, entry 1 the folder,
    // hence index 1 and still a single tab.
    EXPECT_EQ(tab.history, (QList<QUrl>{QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dir.path("folder"))}));
    EXPECT_EQ(tab.index, 1);
    EXPECT_EQ(window.tabs.size(), 1);
}

TEST_F(Opening, AltDoubleClickAsksForPropertiesInsteadOfOpening) {
    doubleClick("folder", Qt::AltModifier);
    EXPECT_EQ(window.current().toLocalFile(), dir.path()) << "the folder was not opened";
    EXPECT_EQ(window.propertiesTargets(), QList<QUrl>{QUrl::fromLocalFile(dir.path("folder"))});

    // Alt matters only while its double-click is being handled.
    QCoreApplication::processEvents();
    // No mouse event takes part in this opening, so an Alt remembered from the double-click would
    // show as a folder that stays closed.
    selectNames(window, {"folder"});
    window.openSelected();
    EXPECT_EQ(window.current().toLocalFile(), dir.path("folder"));
}

TEST_F(Opening, AFileGoesToItsApplicationAsOneArgumentNeverThroughAShell) {
    doubleClick(oddName);
    ASSERT_TRUE(receivedCount(1));
    // Comparing the whole list also rules out a name split at its spaces, which would give several
    // lines.
    EXPECT_EQ(received(), QStringList{dir.path(oddName)});
    // A relative `touch` lands in the working directory of whatever ran it, so both the item's
    // folder and the test's own directory are looked at.
    EXPECT_FALSE(QFile::exists(dir.path("pwned")));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/pwned"));
    EXPECT_EQ(window.current().toLocalFile(), dir.path()) << "the window stays where it is";
}

TEST_F(Opening, ProgramsAndDesktopEntriesAreOpenedNotRun) {
    // Script and entry would both create the same marker, `ran`, so one check at the end covers
    // either of them being run.
    writeScript(dir.path("tool"), "touch '" + QFile::encodeName(dir.path("ran")) + "'\n");
    writeDesktopEntry(dir.path("launcher.desktop"), "Run", "touch '" + QFile::encodeName(dir.path("ran")) + "'");
    showListing(window);

    EXPECT_TRUE(Workspace::open(QUrl::fromLocalFile(dir.path("tool"))));
    EXPECT_TRUE(Workspace::open(QUrl::fromLocalFile(dir.path("launcher.desktop"))));
    ASSERT_TRUE(receivedCount(2));
    EXPECT_EQ(receivedSet(),
              (QSet<QString>{dir.path("tool"), dir.path("launcher.desktop")}));
    EXPECT_FALSE(QFile::exists(dir.path("ran")));
}

TEST_F(Opening, AnApplicationStartsWithTheUsersEnvironmentNotThePlayers) {
    // What the program set for its own player (see PlayerEnvironment.h) and what the user had.
    const QByteArrayList variables{"QT_MEDIA_BACKEND", "GST_PLUGIN_FEATURE_RANK", "ALSOFT_DRIVERS"};
    QStringList expected;
    for (const auto& [name, value] : usersOwnValues()) {
        // The script prints only the names in `variables`; a value expected for another name could
        // never be found in its output.
        ASSERT_TRUE(variables.contains(name)) << name.constData();
        // A variable the user did not have is expected as "(unset)", the same word the script
        // prints for it.
        expected << QString::fromUtf8(name + "=" + value.value_or("(unset)"));
    }
    ASSERT_FALSE(expected.isEmpty());
    // A precondition: this process must really carry the changed value (14 characters are
    // compared), or a program that merely inherited it could pass.
    ASSERT_EQ(qgetenv("GST_PLUGIN_FEATURE_RANK").left(14), "aiffparse:NONE") << "the player's own ranks";

    QByteArray text = "out='" + QFile::encodeName(dir.path("environment")) + "'\n";
    // `${NAME-(unset)}` without a colon replaces only an unset variable; one set to nothing prints
    // as `NAME=`. The lines collect in a `.part` file.
    for (const QByteArray& name : variables) text += "printf '%s\\n' \"" + name + "=${" + name + "-(unset)}\" >> \"$out.part\"\n";
    // The rename comes last, so `environment` appears only when complete. The wait below tests
    // just for its existence and would otherwise read half a file.
    writeScript(dir.path("environment.sh"), text + "mv \"$out.part\" \"$out\"\n");
    writeDesktopEntry(dir.path("environment.desktop"), "Environment", QFile::encodeName(dir.path("environment.sh")) + " %F");
    const auto application = Workspace::applicationAt(QFile::encodeName(dir.path("environment.desktop")));
    ASSERT_TRUE(application);

    // A false result is the good one here: the script is expected to run after it.
    ASSERT_FALSE(Workspace::openWith(*application, {QUrl::fromLocalFile(dir.path("notes.txt"))}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.path("environment")); }, 30000));
    QFile written(dir.path("environment"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : expected) EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in " << lines.join(", ").toStdString();
}

TEST_F(Opening, SeveralFoldersGoToTheDesktopAndTheWindowStays) {
    // A single folder would navigate the window; two go to the default application for
    // inode/directory, which is the recorder.
    selectNames(window, {"folder", "other"});
    window.openSelected();
    ASSERT_TRUE(receivedCount(2));
    EXPECT_EQ(receivedSet(),
              (QSet<QString>{dir.path("folder"), dir.path("other")}));
    EXPECT_EQ(window.current().toLocalFile(), dir.path());
}

// Where nothing can open an item the window says why, once for the whole selection.
TEST_F(Opening, WhereNothingOpensTheWindowSaysWhy) {
    QFile blob(dir.path("blob.tarnwell-unknown"));
    ASSERT_TRUE(blob.open(QIODevice::WriteOnly));
    // The length is given because the first byte is zero, where a plain C string would end.
    blob.write(QByteArray("\x00\x01\x02\xff", 4));
    blob.close();
    // The target is never created. The links after it loop: `self` in one step, `back` and `there`
    // through each other.
    ASSERT_TRUE(QFile::link(dir.path("gone.txt"), dir.path("dangling")));
    ASSERT_TRUE(QFile::link(dir.path("self"), dir.path("self")));
    ASSERT_TRUE(QFile::link(dir.path("there"), dir.path("back")));
    ASSERT_TRUE(QFile::link(dir.path("back"), dir.path("there")));
    showListing(window);
    struct Case {
        QStringList selection;
        QString title, text;
    };
    const QString noApplication = "No application is set to open items of an unknown kind.";
    const QString noTarget = "The item this link points to cannot be found.";
    const QString loop = "This link leads round in a loop and never reaches an item.";
    // A single item is named in the title and its text is the bare reason. With several, the title
    // is general and each failing item gets its own "name: reason" line; notes.txt opens and is
    // not listed.
    const Case cases[] = {
        {{"self"}, "Cannot open \u201C" "self\u201D", loop},
        {{"back"}, "Cannot open \u201C" "back\u201D", loop},
        {{"blob.tarnwell-unknown"}, "Cannot open \u201C" "blob.tarnwell-unknown\u201D", noApplication},
        {{"dangling"}, "Cannot open \u201C" "dangling\u201D", noTarget},
        {{"blob.tarnwell-unknown", "dangling", "notes.txt"},
         "Some items could not be opened",
         "blob.tarnwell-unknown: " + noApplication + "\ndangling: " + noTarget},
    };
    for (const Case& c : cases) {
        Dialogs::clearRecords();
        selectNames(window, c.selection);
        window.openSelected();
        ASSERT_TRUE(waitUntil([] { return !Dialogs::records().isEmpty(); })) << c.selection.join(',').toStdString();
        // Leaves time for a second alert to turn up, so that the count of one below means one for
        // the whole selection.
        spin(100);
        ASSERT_EQ(Dialogs::records().size(), 1) << c.selection.join(',').toStdString();
        EXPECT_EQ(Dialogs::records()[0].title, c.title);
        EXPECT_EQ(Dialogs::records()[0].text, c.text);
    }
    // The record is not cleared between cases, so this single line also shows that none of the
    // refused items reached the application.
    ASSERT_TRUE(receivedCount(1));
    EXPECT_EQ(received(), QStringList{dir.path("notes.txt")}) << "what can be opened still opens";
}

TEST_F(Opening, DefaultApplicationIsTheUsersChoice) {
    const auto application = Workspace::defaultApplication(dir.path("notes.txt"));
    ASSERT_TRUE(application.has_value());
    EXPECT_EQ(application->id.toStdString(), "tarnwell-test-recorder.desktop");
    EXPECT_EQ(application->name.toStdString(), "Recorder");
    EXPECT_FALSE(Workspace::defaultApplication(dir.path("missing")).has_value());
}

TEST_F(Opening, OpenInNewTabTakesOnlyAPlainFolder) {
    // A file, a package and an empty selection each leave the single tab alone.
    for (const QStringList& selection : {QStringList{"notes.txt"}, QStringList{"Thing.app"}, QStringList{}}) {
        selectNames(window, selection);
        window.openNewTabSelected();
        EXPECT_EQ(window.tabs.size(), 1) << selection.join(',').toStdString();
    }

    selectNames(window, {"folder"});
    window.openNewTabSelected();
    ASSERT_EQ(window.tabs.size(), 2);
    EXPECT_EQ(window.active, 1);
    // The new tab starts with the history of the tab it came from and adds the folder, while the
    // first tab stays where it was.
    EXPECT_EQ(window.tabs[1].history,
              (QList<QUrl>{QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dir.path("folder"))}));
    EXPECT_EQ(window.tabs[0].url.toLocalFile(), dir.path());
}

TEST_F(Opening, PackageContentsOnlyForOnePackage) {
    struct Case {
        QStringList selection;
        QString expected;
    };
    // The package comes last because it is the one case that moves the window; the others select
    // names that are listed only in the starting folder.
    const Case cases[] = {
        {{"folder"}, dir.path()},
        {{"notes.txt"}, dir.path()},
        {{"Thing.app", "folder"}, dir.path()},
        {{}, dir.path()},
        {{"Thing.app"}, dir.path("Thing.app")},
    };
    for (const Case& c : cases) {
        selectNames(window, c.selection);
        window.showPackageContents();
        EXPECT_EQ(window.current().toLocalFile(), c.expected) << c.selection.join(',').toStdString();
    }
    EXPECT_EQ(Dialogs::beepCount(), 0);
}

TEST_F(Opening, APackageOpensInTheDesktopNotInPlace) {
    // On disk Thing.app is a folder, yet unlike a plain one it is handed to the default
    // application and the window does not enter it.
    selectNames(window, {"Thing.app"});
    window.openSelected();
    ASSERT_TRUE(receivedCount(1));
    EXPECT_EQ(received(), QStringList{dir.path("Thing.app")});
    EXPECT_EQ(window.current().toLocalFile(), dir.path());
}

TEST_F(Opening, RevealWithoutAnotherFileManagerShowsTheItemInANewTab) {
    window.revealAction();  // nothing selected: the current folder itself
    ASSERT_EQ(window.tabs.size(), 2);
    // Revealing a folder shows the one that contains it, so the new tab is at the parent.
    EXPECT_EQ(window.current().toLocalFile(), QFileInfo(dir.path()).absolutePath());

    // Back to one tab by hand. `active` has to be reset with it, or it could still point at the
    // tab just dropped.
    window.tabs = {window.tabs[0]};
    window.active = 0;
    showListing(window);
    selectNames(window, {"notes.txt"});
    window.revealAction();
    EXPECT_EQ(window.current().toLocalFile(), dir.path());
    EXPECT_EQ(window.tabs.size(), 2);
}

}  // namespace

// Two names that both read as "\uFFFD.txt": each row opens, and describes, its own file.
TEST_F(Opening, NamesThatAreNotUTF8OpenAndDescribeTheirOwnFile) {
    const QByteArray base = QFile::encodeName(dir.path());
    // The contents differ in length, 5 and 7 bytes, so the size shown in the details tells which
    // of the two files is described.
    const std::pair<QByteArray, QByteArray> files[] = {{"\xff.txt", "first"}, {"\xfe.txt", "second!"}};
    for (const auto& [name, content] : files) {
        // Created through the system call because these bytes would not survive a trip through
        // QString.
        const int fd = ::open((base + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    showListing(window);
    window.toggleDetails();
    int opened = 0;
    for (const auto& [name, content] : files) {
        int row = -1;
        // Both rows read the same, so the row is found by the bytes of its URL; an index in
        // `entries` serves as the table row.
        for (int i = 0; i < window.entries.size(); ++i)
            if (nativeName(window.entries[i].url) == name) row = i;
        ASSERT_GE(row, 0) << name.toHex().constData();
        window.table->selectionModel()->select(window.table->model()->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_TRUE(window.detailsMeta->text().endsWith(QString::number(content.size()) + " bytes"))
            << window.detailsMeta->text().toStdString();
        window.openSelected();
        ASSERT_TRUE(receivedCount(++opened));
        QFile record(RecorderApplication::record());
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        // Read as raw bytes, since decoded text could not tell the two names apart. The record
        // grows by one line per file, so the second file is at index 1.
        EXPECT_EQ(record.readAll().split('\n').value(opened - 1), base + '/' + name) << "the program got the file's bytes";
    }
}

// A file on a volume that does not answer (a FUSE daemon stopped, as an sshfs or cloud drive
// whose far end went away): its double-click leaves the window answering, and the file opens in
// its application once the volume answers.
TEST(OpeningOnAPausedVolume, TheWindowAnswersAndTheFileOpensOnceTheVolumeDoes) {
    RUN_WITH_PRIVATE_MOUNTS();
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a FUSE volume of the test's own needs root";
    // This test does not use the Opening fixture, so it has to clear the record itself.
    QFile::remove(RecorderApplication::record());
    TestDir dir{{"files/", "volume/", "files/notes.txt"}};
    // The kernel keeps nothing of the volume's answers: every look at the file asks the daemon.
    BindfsMount volume(QFile::encodeName(dir.path("files")), QFile::encodeName(dir.path("volume")),
                       {"-o", "attr_timeout=0,entry_timeout=0,negative_timeout=0"});
    ASSERT_TRUE(volume) << "bindfs could not mount";
    // Declared after the mount, so it is destroyed first, then the mount, and last the folder that
    // holds both.
    Explorer window{QUrl::fromLocalFile(dir.path("volume"))};
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    showListing(window);
    selectNames(window, {"notes.txt"});
    WindowThreadGaps gaps;
    // Long enough for a wait of the window's thread to stand out; the volume answers by then, so
    // that a window that waits for it goes on, and the test fails rather than hangs.
    volume.pauseAtMost(std::chrono::milliseconds(3000));
    // Restarted after the pause is in place, so that only the opening and the time after it are
    // measured.
    gaps.restart();
    window.openSelected();
    // The volume stays paused throughout. A window thread that waited for it would sleep far
    // beyond the 100 ms allowed below.
    spin(400);
    EXPECT_LT(gaps.longestSleepMilliseconds(), 100)
        << "the window's thread waited for the volume (its longest gap: " << gaps.longestGapMilliseconds() << " ms)";
    volume.resume();
    ASSERT_TRUE(receivedCount(1));
    // The application gets the path on the volume, not that of the file behind it in `files`.
    EXPECT_EQ(received(), QStringList{dir.path("volume/notes.txt")});
}
