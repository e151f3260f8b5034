// Copies between the computer and the phone started from the phone browser: copy and paste,
// "Send files…", "Copy to Computer…" and compress.
#include "PhoneCommands.h"

#include <QClipboard>
#include <QJsonArray>
#include <QProcess>

// Lends the copy, paste, send and compress tests one extra file in Camera, a view of the
// clipboard's files and a way to look inside archives on the phone.
class PhoneTransfersTest : public PhoneCommandsTest {
protected:
    // The base has to run first, since the phone and its ids are set up by then. The file's bytes
    // do not matter: the compress test needs its name taken, and packs it as an ordinary item.
    void SetUp() override {
        PhoneCommandsTest::SetUp();
        phone.addFile(storage, camera, "Archive.zip", "not really an archive");
    }

    // Lists the clipboard's files alone, so plain text on the clipboard gives an empty list here.
    QList<QUrl> clipboardURLs() const { return Pasteboard::general().readFileUrls(); }

    // The names inside a zip archive that lies on the phone.
    QStringList archived(quint32 parent, const QString& name) {
        // The archive was written by phonewire in another process, so the description is read
        // again before the lookup. The name must be there, because the id found is dereferenced at
        // once.
        phone.reload();
        QProcess unzip;
        // With -Z1 unzip prints the bare entry names, one to a line, and unpacks nothing.
        unzip.start("/usr/bin/unzip", {"-Z1", phone.backingFile(*phone.find(storage, parent, name))});
        unzip.waitForFinished();
        QStringList listed = QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Sorted, so that a test does not depend on the order in which the entries were packed.
        listed.sort();
        return listed;
    }
};

TEST_F(PhoneTransfersTest, CopyPutsWholeLocalCopiesOnTheClipboardOnlyOnceTheyAreDown) {
    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM", "Camera"});
    select(browser, {"a.jpg", "b.jpg"});
    window->copyAction();
    // These three checks run before idle() lets the copy finish, so they see the state in between:
    // status shown, window busy, no files offered yet.
    EXPECT_EQ(statusLine(), QString::fromUtf8("Copying from phone\u2026"));
    EXPECT_TRUE(window->busy()) << "the window may not close meanwhile";
    EXPECT_TRUE(clipboardURLs().isEmpty());
    idle(browser);
    // They wait for a paste in a folder of the program's own, not anywhere the user would look.
    EXPECT_EQ(statusLine(), "2 items ready to paste");
    const QStringList folders = workFolders("Tarnwell-Clipboard-");
    // Has to stop the test on failure, because folders[0] is used from here on.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(clipboardURLs(), QList<QUrl>({QUrl::fromLocalFile(folders[0] + "/a.jpg"),
                                            QUrl::fromLocalFile(folders[0] + "/b.jpg")}));
    QFile copy(folders[0] + "/b.jpg");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), jpeg(Qt::green));
    EXPECT_EQ(window->transferProgress->accessibilityValue(), 100) << "the bar completed";

    // Two search hits of one name: the second finds the first's copy, and the clipboard keeps
    // what it held.
    phone.reload();
    // Camera already has an a.jpg, so the search now finds two files that would land under one
    // name in a single folder.
    phone.addFile(storage, music, "a.jpg", "another");
    phone.save();
    QGuiApplication::clipboard()->setText("before");
    window->searchScope = 2;
    window->search->setText("a.jpg");
    window->searchChanged();
    // Both hits must be listed before selectAll, or one file would be copied alone without a
    // clash.
    ASSERT_TRUE(waitFor([&] { return !browser.searching && browser.items.size() == 2; }));
    browser.table->selectAll();
    browser.copyFiles();
    idle(browser);
    EXPECT_EQ(statusLine(), "a.jpg already exists. Nothing was overwritten.");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    // The first copy made one folder and the refused one made another, which also remains.
    EXPECT_EQ(workFolders("Tarnwell-Clipboard-").size(), 2) << "each copy has its own folder";
}

TEST_F(PhoneTransfersTest, PasteSendsTheComputersFilesUnlessARowHasTheName) {
    TestDir local({"c.txt", "b"});
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    // The names are checked for the whole list before anything is sent: c.txt is free on the
    // phone, yet it stays behind because b clashes.
    Pasteboard::general().writeFileUrls({QUrl::fromLocalFile(local.path("b")), QUrl::fromLocalFile(local.path("c.txt"))});
    window->pasteAction();
    EXPECT_EQ(statusLine(), "A file with that name already exists. Rename it before pasting.");
    EXPECT_FALSE(phoneNames(phoneRootId).contains("c.txt")) << "nothing of it went";

    Pasteboard::general().writeFileUrls({QUrl::fromLocalFile(local.path("c.txt"))});
    // The same paste, this time through the table's keyboard shortcut instead of the window's
    // action.
    QTest::keyClick(browser.table, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(statusLine(), QString::fromUtf8("Sending to phone\u2026"));
    idle(browser);
    EXPECT_TRUE(rowOf(browser, "c.txt")) << "the folder was read again";
    phone.reload();
    EXPECT_EQ(phone.contents(*phone.find(storage, phoneRootId, "c.txt")), "c.txt");

    // An upload asked for while the browser works does nothing; a failed one keeps the rows.
    browser.lock("Working");
    // Had the upload started, the status would have changed to the sending text; it still shows
    // the lock's own message.
    browser.runUpload({QUrl::fromLocalFile(local.path("b"))}, browser.history.last());
    EXPECT_EQ(statusLine(), "Working");
    browser.unlock("");
    phone.reload();
    // Set after a reload and then saved, so that the fault is added to the phone's current state.
    // It is used up by one put, the upload of d.txt below.
    phone.setFault("put", QJsonObject{{"fail", true}}, 1);
    phone.save();
    TestDir more({"d.txt"});
    browser.upload({QUrl::fromLocalFile(more.path("d.txt"))}, browser.history.last());
    idle(browser);
    EXPECT_TRUE(statusLine().startsWith("Upload failed.")) << statusLine().toStdString();
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(rowOf(browser, "d.txt"));
}

TEST_F(PhoneTransfersTest, SendFilesAndCopyToComputerGoThroughTheirChoosers) {
    TestDir local({"one.txt", "two.txt", "folder/", "folder/inner.txt", "song.mp3"});
    // At the list of storages there is no folder to send into, so the request is turned down
    // before a chooser opens.
    AndroidBrowser& root = show();
    root.sendFiles();
    EXPECT_EQ(statusLine(), "Open the phone storage or a folder first.");
    EXPECT_TRUE(Dialogs::records().isEmpty()) << "no chooser";

    AndroidBrowser& browser = showPath({"Internal shared storage", "Music"});
    // The order is deliberately not alphabetical, so that sorting the names on the way would be
    // noticed below.
    Dialogs::pushFilesAnswer({local.path("two.txt"), local.path("folder"), local.path("one.txt")});
    window->sendToAndroid();
    idle(browser);
    EXPECT_EQ(Dialogs::records().last().kind, "open");
    phone.reload();
    // A missing name becomes 0, which the assertion below treats as not found. Ids rise as objects
    // are created, so comparing them shows the order of sending.
    const auto idOf = [&](const QString& name) { return phone.find(storage, music, name).value_or(0); };
    ASSERT_TRUE(idOf("two.txt") && idOf("folder") && idOf("one.txt"));
    EXPECT_LT(idOf("two.txt"), idOf("folder"));
    EXPECT_LT(idOf("folder"), idOf("one.txt")) << "in the chooser's order";
    EXPECT_TRUE(phone.find(storage, idOf("folder"), "inner.txt"));

    // Music already holds a song.mp3, so this choice is refused before any transfer.
    Dialogs::pushFilesAnswer({local.path("song.mp3")});
    browser.sendFiles();
    EXPECT_EQ(statusLine(), "A file with that name already exists. Rename it before sending.");
    browser.sendFiles();  // cancelled
    EXPECT_FALSE(browser.busy);

    // Copy to Computer: the chosen folder gets the items selected when the chooser opened.
    TestDir into;
    select(browser, {"song.mp3", "folder"});
    Dialogs::pushFilesAnswer({into.path()});
    window->saveFromAndroid();
    idle(browser);
    EXPECT_EQ(Dialogs::records().last().text, "Copy here");
    EXPECT_EQ(statusLine(), "Files copied to this computer");
    EXPECT_EQ(entriesOf(into.path()), QStringList({"folder", "song.mp3"}));
    EXPECT_TRUE(QFile::exists(into.path("folder/inner.txt")));
    // The same two items go into the same folder a second time; folder is the first name found
    // there, and the copy stops with it.
    Dialogs::pushFilesAnswer({into.path()});
    browser.saveFiles();
    idle(browser);
    EXPECT_EQ(statusLine(), "folder already exists. Nothing was overwritten.");
}

TEST_F(PhoneTransfersTest, CompressZipsOnTheComputerAndSendsTheArchiveBack) {
    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM", "Camera"});
    select(browser, {"a.jpg"});
    browser.compressPhone();
    idle(browser);
    // A single item gives its full name to the archive, extension included: a.jpg becomes
    // a.jpg.zip.
    EXPECT_EQ(archived(camera, "a.jpg.zip"), QStringList{"a.jpg"});
    EXPECT_TRUE(rowOf(browser, "a.jpg.zip")) << "the folder was read again";

    // Beside a downloaded Archive.zip the archive takes the next number.
    select(browser, {"Archive.zip", "b.jpg"});
    // Several items share the name Archive.zip, which SetUp has already taken in this folder.
    browser.compressPhone();
    idle(browser);
    EXPECT_EQ(archived(camera, "Archive (2).zip"), QStringList({"Archive.zip", "b.jpg"}));

    // Again: the phone folder holds the name, and nothing there is replaced.
    const QStringList before = phoneNames(camera);
    // a.jpg.zip exists since the first run. Unlike the archive of several items, this one gets no
    // number, so the run ends with a message.
    select(browser, {"a.jpg"});
    browser.compressPhone();
    idle(browser);
    EXPECT_EQ(statusLine(), "An item with that name already exists. Nothing was overwritten.");
    EXPECT_EQ(phoneNames(camera), before);
    // Two runs that succeeded and one that was refused make three folders.
    EXPECT_EQ(workFolders("Tarnwell-Compress-").size(), 3) << "every run has its folder, and it stays";

    // A folder goes with its contents; at the storages nothing happens.
    AndroidBrowser& top = showPath({"Internal shared storage"});
    select(top, {"Music"});
    top.compressPhone();
    idle(top);
    // The folder itself is an entry of its own, ahead of the file in it.
    EXPECT_EQ(archived(phoneRootId, "Music.zip"), QStringList({"Music/", "Music/song.mp3"}));
    AndroidBrowser& root = show();
    select(root, {"Internal shared storage"});
    root.compressPhone();
    // A storage can be selected but not compressed, so no work begins and there is nothing to wait
    // for.
    EXPECT_FALSE(root.busy);
}
