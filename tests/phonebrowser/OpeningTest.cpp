// Opening phone files through a local copy, copies for playback and the preview, and open with.
#include "PhoneCommands.h"

#include "common/DesktopRecorder.h"

#include "app/AppDelegate.h"
#include "platform/WorkRecord.h"

#include <QAction>
#include <QJsonArray>
#include <QMenu>

#include <sys/stat.h>

namespace {

// The default application of the types opened here, writing each argument it receives.
struct Recorder : ::testing::Environment {
    // Static because the tests and received() read it without having the environment object at
    // hand.
    static inline QString folder;
    static QString record() { return recorderRecord(folder); }
    void SetUp() override {
        // The process id keeps test programs that run at the same time from writing into one
        // another's record.
        folder = QDir::tempPath() + "/tarnwell-phone-recorder-" + QString::number(QCoreApplication::applicationPid());
        // No type for the .tarnwell-unknown file is among these, which leaves one case below that
        // no application can open.
        installRecorderApplication(folder, "tarnwell-phone-recorder.desktop",
                                   {"image/jpeg", "application/pdf", "text/plain", "audio/mpeg"}, true);
    }
    void TearDown() override { QDir(folder).removeRecursively(); }
};

// Registered while static objects are set up, before main() runs, so the recorder is installed
// ahead of the first test. GoogleTest owns the object and deletes it, and the variable is only
// there to make the call happen.
const auto* recorder = ::testing::AddGlobalTestEnvironment(new Recorder);

QStringList received() { return recorderReceived(Recorder::folder); }

// True if the owner, the group or others may execute the file. A file that cannot be read by stat
// counts as not executable, so callers should also check that it exists.
bool executable(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & 0111);
}

int modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Keeps the permission bits together with setuid, setgid and sticky. For a missing path the
    // structure stays zeroed, and the 0 returned can never pass for an expected 0700.
    return int(info.st_mode & 07777);
}

}  // namespace

class PhoneOpeningTest : public PhoneCommandsTest {
protected:
    void SetUp() override {
        PhoneCommandsTest::SetUp();
        // The record outlives a single test, so it is removed here for the counts of received
        // arguments to start from nothing.
        QFile::remove(Recorder::record());
        docs = phone.addFolder(storage, phoneRootId, "Docs");
        // The endings in capitals check that the type is found whatever the case of the name.
        phone.addFile(storage, docs, "Photo.JPG", jpeg(Qt::red));
        phone.addFile(storage, docs, "Scan.PDF", "%PDF-1.4\n%%EOF\n");
        phone.addFile(storage, docs, "notes.txt", "hello\n");
        // The length is given because the data starts with a NUL, at which a plain C string would
        // end.
        phone.addFile(storage, docs, "blob.tarnwell-unknown", QByteArray("\x00\x01\x02\xff", 4));
        phone.addFile(storage, docs, "line\nbreak.txt", "two lines");
        phone.addFile(storage, docs, "..", "dots");
        phone.addFile(storage, docs, "a/b.txt", "slash");
        phone.addFile(storage, docs, withNul, "nul");
        // 304 characters with the ending, above the 255 bytes that common Linux file systems allow
        // for one name, though the phone can list it.
        phone.addFile(storage, docs, QString(300, 'x') + ".txt", "long");
    }

    AndroidBrowser& docsFolder() { return showPath({"Internal shared storage", "Docs"}); }

    // Opens the row called `name` and waits for the outcome: the new work folder, if any.
    QString open(AndroidBrowser& browser, const QString& name) {
        // The folders are counted before and after, so a folder that was made and removed again
        // after a failure gives an empty result, the same as when none was made.
        const QStringList before = workFolders("Tarnwell-Phone-");
        browser.openPhoneFile(browser.items[*rowOf(browser, name)]);
        settle(browser);
        const QStringList after = workFolders("Tarnwell-Phone-");
        return after.size() > before.size() ? after.last() : QString();
    }

    quint32 docs = 0;
    // A name that would end at its NUL on this computer.
    const QString withNul = QString::fromUtf8("b.txt\0.jpg", 10);
};

TEST_F(PhoneOpeningTest, AnOpenedFileIsAPrivateInertCopyHandedToTheDesktop) {
    AndroidBrowser& browser = docsFolder();
    struct Case {
        QString name;
        QString status;
        bool handedOn;
    };
    const Case cases[] = {
        {"Photo.JPG", QString::fromUtf8("Opened in Recorder \u2022 Temporary copy"), true},
        {"Scan.PDF", QString::fromUtf8("Opened in Recorder \u2022 Temporary copy"), true},
        {"notes.txt", "Opened a temporary copy of notes.txt", true},
        {"line\nbreak.txt", "Opened a temporary copy of line\nbreak.txt", true},
        {"blob.tarnwell-unknown", "No app could open blob.tarnwell-unknown. Use Copy to Computer to save it.", false},
    };
    for (const Case& c : cases) {
        const QString folder = open(browser, c.name);
        ASSERT_FALSE(folder.isEmpty()) << c.name.toStdString();
        EXPECT_EQ(statusLine(), c.status);
        // The whole content of the folder is compared, so a partial download left beside the
        // finished copy would fail here too.
        EXPECT_EQ(workEntriesOf(folder), QStringList{c.name}) << "no .downloading left";
        // Only the owner may enter the folder, and the copy has no execute bit, so a file from the
        // phone cannot be run just by opening it.
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_FALSE(executable(folder + "/" + c.name));
        QFile copy(folder + "/" + c.name);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        phone.reload();
        EXPECT_EQ(copy.readAll(), phone.contents(*phone.find(storage, docs, c.name)));
        if (c.handedOn) {
            // The application runs as a process of its own and writes its record later, hence the
            // wait. The entries are joined with line breaks so that the file name containing one
            // is found even if it was split in two.
            EXPECT_TRUE(waitFor([&] { return received().join('\n').contains(folder + "/" + c.name); }))
                << c.name.toStdString();
        }
    }
    // Every opening has its own folder, and the copy stays after it.
    const QString again = open(browser, "notes.txt");
    EXPECT_FALSE(again.isEmpty());
    // Five cases and one repeat. The file no application could open keeps its copy as well, and
    // notes.txt has two folders.
    EXPECT_EQ(workFolders("Tarnwell-Phone-").size(), 6);

    browser.lock("Working");
    browser.openPhoneFile(browser.items[*rowOf(browser, "notes.txt")]);
    EXPECT_EQ(statusLine(), "Working") << "a busy browser opens nothing";
    browser.unlock("");
}

TEST_F(PhoneOpeningTest, HostileNamesAndFailedDownloadsLeaveNothingBehind) {
    AndroidBrowser& browser = docsFolder();
    window->toggleHidden();  // ".." begins with a dot
    settle(browser);
    // Names that are no name here are not fetched at all.
    for (const QString& name : {QString(".."), QString("a/b.txt"), withNul}) {
        ASSERT_TRUE(rowOf(browser, name)) << name.toStdString();
        EXPECT_TRUE(open(browser, name).isEmpty()) << name.toStdString();
        // Starts with a value so that an empty result proves the callback ran. There is no wait,
        // so it has to run inside prepareMedia() itself.
        std::optional<QUrl> copy = QUrl("unset");
        browser.prepareMedia(Entry(browser.items[*rowOf(browser, name)]), [&](std::optional<QUrl> got) { copy = got; });
        EXPECT_FALSE(copy) << "refused at once";
    }
    // Copy and compress stop at such a name before anything lands outside their folder.
    for (const QString& name : {QString(".."), QString("a/b.txt"), withNul}) {
        select(browser, {name});
        browser.copyFiles();
        idle(browser);
        EXPECT_EQ(statusLine(), "Invalid phone filename");
        // A copy that fails must not leave file URLs behind, or a later paste would offer files
        // that were never fetched.
        EXPECT_TRUE(Pasteboard::general().readFileUrls().isEmpty());
        browser.compressPhone();
        idle(browser);
        EXPECT_EQ(statusLine(), "Invalid phone filename");
    }
    QStringList made;
    // The work folders are made before the name is refused, so they exist, but each must be empty:
    // a name such as .. must not lead to a write in or above them.
    for (const char* prefix : {"Tarnwell-Clipboard-", "Tarnwell-Compress-"})
        for (const QString& folder : workFolders(prefix)) made << workEntriesOf(folder);
    EXPECT_TRUE(made.isEmpty()) << made.join(", ").toStdString();
    EXPECT_EQ(entriesOf(temporary).size(), 6) << "three clipboard and three compress folders, nothing else";
    // Cleared so that the last check of this test sees only what the two failed openings below may
    // leave.
    for (const QString& folder : workFolders("Tarnwell-")) QDir(folder).removeRecursively();

    // Too long for the file system: the download runs, the copy cannot take the name.
    EXPECT_TRUE(open(browser, QString(300, 'x') + ".txt").isEmpty());
    EXPECT_EQ(statusLine(), "File name too long");

    phone.reload();
    // Every other condition is good, so the failure comes from the download alone. The fault has
    // to be saved before the opening, as with other changes to the phone.
    phone.setFault("get", QJsonObject{{"errors", QJsonArray{"unplugged"}}}, 1);
    phone.save();
    EXPECT_TRUE(open(browser, "notes.txt").isEmpty());
    EXPECT_EQ(statusLine(), "Download failed. Keep the phone unlocked and connected.");
    EXPECT_TRUE(entriesOf(temporary).filter("Tarnwell-").isEmpty()) << entriesOf(temporary).join(", ").toStdString();
}

TEST_F(PhoneOpeningTest, AMediaCopyIsMadeOnceAndMadeAgainWhenItsFileIsGone) {
    AndroidBrowser& browser = showPath({"Internal shared storage", "Music"});
    const Entry song(browser.items[*rowOf(browser, "song.mp3")]);
    std::optional<QUrl> copy;
    // Counts the callbacks, since a second answer with the same URL could not be told from no
    // answer by looking at copy.
    int answers = 0;
    const auto ask = [&](const Entry& entry) {
        browser.prepareMedia(entry, [&](std::optional<QUrl> got) {
            copy = got;
            ++answers;
        });
    };
    ask(song);
    EXPECT_EQ(statusLine(), QString::fromUtf8("Preparing playback: song.mp3\u2026"));
    ASSERT_TRUE(waitFor([&] { return answers == 1; }));
    ASSERT_TRUE(copy);
    EXPECT_EQ(statusLine(), "Ready to play song.mp3");
    EXPECT_EQ(copy->fileName(), "song.mp3");
    EXPECT_TRUE(QFileInfo(copy->toLocalFile()).dir().dirName().startsWith("Tarnwell-Media-"));

    // Again, while another request keeps the browser busy: the copy at once, nothing said.
    browser.lock("Working");
    const QUrl first = *copy;
    // The answer must be there when the call returns. A copy already made needs nothing from the
    // phone, so the lock does not matter and the status is left alone.
    ask(song);
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(copy, first);
    EXPECT_EQ(statusLine(), "Working");
    // The remembered URL now points to nothing. The browser has to notice that, and being busy it
    // cannot fetch the file again, so it answers with no copy.
    QFile::remove(first.toLocalFile());
    ask(song);
    EXPECT_EQ(answers, 3);
    EXPECT_FALSE(copy) << "busy, and the copy is gone";
    browser.unlock("");

    ask(song);
    ASSERT_TRUE(waitFor([&] { return answers == 4; }));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, first) << "a new folder";
    // The first folder remains, now empty, beside the one made for the second download.
    EXPECT_EQ(workFolders("Tarnwell-Media-").size(), 2);

    // Refused at once, as the counter shows without a wait: an entry must still be among the
    // browser's rows to be fetched.
    ask(Entry(PhoneItem(99999, storage, "gone.mp3", false, 3)));
    EXPECT_EQ(answers, 5);
    EXPECT_FALSE(copy) << "not among the rows";
}

TEST_F(PhoneOpeningTest, OpenWithListsTheApplicationsForTheNameAndReusesTheCopy) {
    AndroidBrowser& browser = docsFolder();
    QMenu menu;
    // Builds the submenu anew for the current selection and lock, so it has to be called again
    // after either of them changes.
    const auto openWith = [&] { return browser.phoneOpenWithMenu(&menu); };
    select(browser, {"notes.txt"});
    QAction* item = openWith();
    EXPECT_TRUE(item->isEnabled());
    QStringList titles;
    for (QAction* action : item->menu()->actions()) titles << action->text();
    EXPECT_TRUE(titles.contains("Recorder")) << titles.join(", ").toStdString();
    EXPECT_EQ(titles.last(), QString::fromUtf8("Other\u2026"));
    EXPECT_TRUE(entriesOf(temporary).isEmpty()) << "asked by the name: nothing is made for the question";

    browser.lock("Working");
    item = openWith();
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(item->menu()->actions().isEmpty()) << "still filled while busy";
    browser.unlock("");
    // Two files and no file both give a disabled item with an empty submenu, unlike the lock,
    // which disables the item but leaves its applications listed.
    for (const QStringList& chosen : {QStringList{"notes.txt", "Scan.PDF"}, QStringList{}}) {
        select(browser, chosen);
        item = openWith();
        EXPECT_FALSE(item->isEnabled());
        EXPECT_TRUE(item->menu()->actions().isEmpty());
    }

    select(browser, {"notes.txt"});
    item = openWith();
    // The titles were gathered from an earlier submenu for the same file, one for each action in
    // order, so an index into them fits this submenu too.
    QAction* recorderItem = item->menu()->actions()[titles.indexOf("Recorder")];
    recorderItem->trigger();
    ASSERT_TRUE(waitFor([] { return received().size() == 1; }));
    // The copy has to be finished and the browser free again before the second choice, which then
    // finds it ready instead of meeting a busy browser.
    idle(browser);
    recorderItem->trigger();
    ASSERT_TRUE(waitFor([] { return received().size() == 2; }));
    EXPECT_EQ(received()[0], received()[1]) << "the same copy, fetched once";
    EXPECT_EQ(workFolders("Tarnwell-Media-").size(), 1);

    // "Other…": any desktop entry, used once; cancelled, nothing happens.
    item->menu()->actions().last()->trigger();
    EXPECT_EQ(Dialogs::records().last().title, "Open with");
    EXPECT_EQ(received().size(), 2);
}

// Quitting takes the media copies that served the players and previews; a copy "Open with"
// gave another program, and an opened file, stay: that program may still be reading them.
TEST_F(PhoneOpeningTest, QuittingRemovesTheMediaCopiesNoOtherProgramWasGiven) {
    AndroidBrowser& browser = docsFolder();
    std::optional<QUrl> played;
    // This copy goes only to the callback, as it would for a player or the preview, so no other
    // program depends on it when the application quits.
    browser.prepareMedia(Entry(browser.items[*rowOf(browser, "Photo.JPG")]), [&](std::optional<QUrl> got) { played = got; });
    ASSERT_TRUE(waitFor([&] { return played.has_value(); }));
    idle(browser);
    select(browser, {"notes.txt"});
    QMenu menu;
    const QList<QAction*> applications = browser.phoneOpenWithMenu(&menu)->menu()->actions();
    const auto recorderItem = std::find_if(applications.begin(), applications.end(),
                                           [](const QAction* action) { return action->text() == "Recorder"; });
    ASSERT_NE(recorderItem, applications.end());
    (*recorderItem)->trigger();
    ASSERT_TRUE(waitFor([] { return received().size() == 1; }));
    idle(browser);
    const QString opened = open(browser, "Scan.PDF");
    // One folder for the photo and one for notes.txt. Scan.PDF was opened the ordinary way and
    // lies under Tarnwell-Phone- instead.
    ASSERT_EQ(workFolders("Tarnwell-Media-").size(), 2);

    // Runs the quitting steps without ending the process, so the test can look at the files
    // afterwards.
    AppDelegate delegate;
    ASSERT_TRUE(delegate.terminate());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(played->toLocalFile()).path())) << "the player's copy goes";
    EXPECT_TRUE(QFileInfo::exists(received().first())) << "the copy handed to another program stays";
    EXPECT_EQ(workFolders("Tarnwell-Media-").size(), 1);
    EXPECT_TRUE(QFileInfo::exists(opened + "/Scan.PDF"));

    // Nor will a later start's sweep take the copy the other program has: this run's record of
    // its work no longer names it.
    QFile file(QFile::decodeName(WorkRecord::folder() + '/' + WorkRecord::ownFileName()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<WorkRecord::Record> record = WorkRecord::parse(file.readAll());
    ASSERT_TRUE(record);
    QList<QByteArray> unfinished;
    for (const WorkRecord::Item& item : record->open) unfinished.append(item.path);
    // The copy given to the recorder is no longer listed, while the folder of the opened Scan.PDF
    // still is, although both are on disk after quitting.
    EXPECT_FALSE(unfinished.contains(QFile::encodeName(QFileInfo(received().first()).path())));
    EXPECT_TRUE(unfinished.contains(QFile::encodeName(opened)));
}

