// Phone items dragged out of a phone tab: records for the program's own targets, local copies
// for another program, downloaded from the drag's start into the user's cache.
#include "PhoneCommands.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

#include <sys/stat.h>

#include "platform/DragFolders.h"
#include "platform/PlatformNouns.h"
#include "views/ExplorerIconView.h"

namespace {

// What a receiving program saw of each drag the canvas started, and what it asked for.
struct Receiver {
    Receiver() {
        setDragRunnerForTesting([this](QDrag* drag, Qt::DropActions offered, Qt::DropAction) {
            ++drags;
            this->offered = offered;
            const QMimeData* data = drag->mimeData();
            formats = data->formats();
            records = PhoneClipboard::read(data);
            if (beforeAsking) beforeAsking();
            if (asks) {
                // As a program on the desktop would: the list, then its other forms.
                uriList = data->data("text/uri-list");
                gnomeList = data->data("x-special/gnome-copied-files");
                kdeList = data->data("application/x-kde4-urilist");
            }
            return answer;
        });
    }
    ~Receiver() { setDragRunnerForTesting(nullptr); }

    bool asks = true;
    Qt::DropAction answer = Qt::CopyAction;  // what the receiver did with the drop
    std::function<void()> beforeAsking;
    int drags = 0;
    Qt::DropActions offered;
    QStringList formats;
    QList<PhoneItem> records;
    QByteArray uriList, gnomeList, kdeList;
};

QList<QUrl> urlsOf(const QByteArray& uriList) {
    QList<QUrl> urls;
    for (const QByteArray& line : uriList.split('\n'))
        if (!line.trimmed().isEmpty()) urls.append(QUrl::fromEncoded(line.trimmed()));
    return urls;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

class PhoneDragOutTest : public PhoneCommandsTest {
protected:
    // The folders the drags' copies went to.
    static QStringList dragFolders() {
        QStringList found;
        const QString cache = QFile::decodeName(DragFolders::location());
        for (const QString& name : QDir(cache).entryList({"Drag-*"}, QDir::Dirs | QDir::Hidden)) found << cache + "/" + name;
        return found;
    }

    // The folder shown, in an icon mode, in a window on screen, so the tiles can be dragged.
    AndroidBrowser& showTiles(const QStringList& path) {
        AndroidBrowser& browser = path.isEmpty() ? show() : showPath(path);
        window->setViewMode(2);
        window->resize(1000, 700);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        return browser;
    }

    // Selects the tiles of these names and drags them by the first.
    void dragTiles(AndroidBrowser& browser, const QStringList& chosen) {
        ExplorerIconCanvas* canvas = browser.icons->fileCanvas;
        IndexSet tiles;
        for (const QString& name : chosen) tiles.insert(*rowOf(browser, name));
        canvas->commitSelection(tiles, *tiles.begin());
        const QPointF from = canvas->itemFrame(*rowOf(browser, chosen.first())).center();
        const auto send = [&](QEvent::Type type, QPointF at) {
            QMouseEvent event(type, at, canvas->mapTo(canvas->window(), at), canvas->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &event);
        };
        send(QEvent::MouseButtonPress, from);
        send(QEvent::MouseMove, from + QPointF(12, 12));
        QMouseEvent release(QEvent::MouseButtonRelease, from, canvas->mapTo(canvas->window(), from),
                            canvas->mapToGlobal(from), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &release);
    }
};

TEST_F(PhoneDragOutTest, AnotherProgramGetsWholeCopiesThatStayAfterTheDrag) {
    QByteArray everyByte;
    for (int value = 0; value < 256; ++value) everyByte.append(char(value));
    phone.addFile(storage, phoneRootId, "notes.txt", "first file\n");
    phone.addFile(storage, phoneRootId, "raw.bin", everyByte.repeated(300));
    AndroidBrowser& browser = showTiles({"Internal shared storage"});

    Receiver receiver;
    dragTiles(browser, {"notes.txt", "raw.bin", "DCIM"});
    ASSERT_EQ(receiver.drags, 1);
    EXPECT_EQ(receiver.offered, Qt::DropActions(Qt::CopyAction)) << "another program may only copy";
    EXPECT_TRUE(receiver.formats.contains("text/uri-list"));
    EXPECT_EQ(names(receiver.records), QStringList({"DCIM", "notes.txt", "raw.bin"}))
        << "the program's own targets read the records";

    // One download for every question, into one private folder of the user's cache, answered
    // when it is whole.
    const QStringList folders = dragFolders();
    ASSERT_EQ(folders.size(), 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folders[0]).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const QList<QUrl> files = urlsOf(receiver.uriList);
    EXPECT_EQ(files, QList<QUrl>({QUrl::fromLocalFile(folders[0] + "/DCIM"),
                                  QUrl::fromLocalFile(folders[0] + "/notes.txt"),
                                  QUrl::fromLocalFile(folders[0] + "/raw.bin")}));
    EXPECT_TRUE(receiver.uriList.endsWith("\r\n"));
    EXPECT_EQ(receiver.kdeList, receiver.uriList);
    QByteArray gnome = "copy";
    for (const QUrl& file : files) gnome += '\n' + file.toEncoded();
    EXPECT_EQ(receiver.gnomeList, gnome);

    EXPECT_EQ(fileBytes(folders[0] + "/notes.txt"), "first file\n");
    EXPECT_EQ(fileBytes(folders[0] + "/raw.bin"), everyByte.repeated(300));
    EXPECT_EQ(fileBytes(folders[0] + "/DCIM/Camera/a.jpg"), jpeg(Qt::red));
    EXPECT_EQ(entriesOf(folders[0] + "/DCIM"), QStringList({".thumbnails", "Camera"})) << "empty folders come too";
    EXPECT_EQ(entriesOf(folders[0] + "/DCIM/Camera"), QStringList({"a.jpg", "b.jpg", "clip.mp4"}));

    // The window showed the download as its own.
    EXPECT_EQ(statusLine(), PlatformNouns::filesCopiedToComputer);
    EXPECT_EQ(window->transferProgress->accessibilityValue(), 100);
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(browser.busy);

    // The copies stay for the receiver, which may point at them after the program has quit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dragFolders(), folders);
    EXPECT_TRUE(workFolders("Tarnwell-").isEmpty()) << "nothing goes to the temporary folder";
}

// A receiver gives up when the files come slowly; the download has long started by its drop.
TEST_F(PhoneDragOutTest, TheDownloadStartsWithTheDragSoTheDropFindsItUnderWay) {
    phone.setChunkBytes(4096);
    phone.addFileOfSize(storage, phoneRootId, "film.mp4", 40 * 4096);
    phone.setFault("get", {{"chunkDelayMs", 40}});
    AndroidBrowser& browser = showTiles({"Internal shared storage"});

    Receiver receiver;
    bool underWay = false;
    receiver.beforeAsking = [&] {
        // Only the drag has happened: no receiver has asked for anything yet.
        underWay = waitFor([&] { return window->transferProgress->running && window->transferProgress->fraction > 0; });
        EXPECT_EQ(dragFolders().size(), 1);
        EXPECT_FALSE(browser.busy) << "while the drag runs the browser still takes drops of its own";
    };
    dragTiles(browser, {"film.mp4"});
    EXPECT_TRUE(underWay) << "the phone was sending before the receiver asked";
    const QStringList folders = dragFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(urlsOf(receiver.uriList), QList<QUrl>{QUrl::fromLocalFile(folders[0] + "/film.mp4")});
    EXPECT_EQ(QFileInfo(folders[0] + "/film.mp4").size(), 40 * 4096) << "the answer waited for the whole file";
    idle(browser);
    EXPECT_EQ(statusLine(), PlatformNouns::filesCopiedToComputer);
}

TEST_F(PhoneDragOutTest, ADragDroppedNowhereCancelsItsDownloadAndLeavesNothing) {
    phone.setChunkBytes(4096);
    phone.addFileOfSize(storage, phoneRootId, "film.mp4", 40 * 4096);
    phone.addFileOfSize(storage, phoneRootId, "zoo.mp4", 40 * 4096);
    phone.setFault("get", {{"chunkDelayMs", 40}});
    AndroidBrowser& browser = showTiles({"Internal shared storage"});
    const QString before = statusLine();

    Receiver receiver;
    receiver.asks = false;
    receiver.answer = Qt::IgnoreAction;
    receiver.beforeAsking = [&] {
        EXPECT_TRUE(waitFor([&] { return window->transferProgress->fraction > 0; }));
    };
    dragTiles(browser, {"film.mp4", "zoo.mp4"});
    ASSERT_EQ(receiver.drags, 1);
    EXPECT_TRUE(dragFolders().isEmpty()) << "the copies go with the drag, not later";
    // The file phonewire is sending ends first; nothing after it is fetched, and all goes.
    EXPECT_TRUE(waitFor([&] { return dragFolders().isEmpty() && !window->transferProgress->running; }));
    EXPECT_TRUE(QDir(QFile::decodeName(DragFolders::location())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_EQ(statusLine(), before) << "a cancelled drag reports nothing";
    EXPECT_FALSE(browser.busy);
    EXPECT_FALSE(window->busy());
}

TEST_F(PhoneDragOutTest, AFailedDownloadAnswersNoFileAndLeavesNothingBehind) {
    // "a9" (one byte) comes whole; the first file of "DCIM" breaks off after ten bytes, when
    // its folders already stand under their names.
    phone.setFault("get", {{"failAfterBytes", 10}}, 2);
    AndroidBrowser& browser = showTiles({"Internal shared storage"});
    Receiver receiver;
    dragTiles(browser, {"DCIM", "a9"});
    ASSERT_EQ(receiver.drags, 1);
    EXPECT_TRUE(receiver.uriList.isEmpty());
    EXPECT_EQ(receiver.gnomeList, "copy") << "the action alone, no file";
    EXPECT_TRUE(dragFolders().isEmpty()) << "nothing partial is handed on or left";
    EXPECT_EQ(statusLine(), "Download failed. Keep the phone unlocked and connected.");
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(browser.busy);
}

TEST_F(PhoneDragOutTest, AStorageOrABusyBrowserGivesNoDragAndTheTableOffersOnlyACopy) {
    Receiver receiver;
    receiver.asks = false;
    AndroidBrowser& root = showTiles({});
    dragTiles(root, {"Internal shared storage"});
    EXPECT_EQ(receiver.drags, 0) << "a storage is never dragged, not even as its address";
    EXPECT_EQ(root.table->model()->mimeData({root.table->model()->index(0, 0)}), nullptr);

    AndroidBrowser& browser = showTiles({"Internal shared storage"});
    browser.lock("Working");
    dragTiles(browser, {"a9"});
    EXPECT_EQ(receiver.drags, 0) << "nothing leaves a busy browser";
    browser.unlock("");
    dragTiles(browser, {"a9"});
    EXPECT_EQ(receiver.drags, 1);
    idle(browser);

    EXPECT_EQ(browser.table->model()->supportedDragActions(), Qt::DropActions(Qt::CopyAction));
    const std::unique_ptr<QMimeData> rows(
        browser.table->model()->mimeData({browser.table->model()->index(*rowOf(browser, "a9"), 0)}));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->hasUrls());
    EXPECT_EQ(names(PhoneClipboard::read(rows.get())), QStringList{"a9"});
}

// The details list drags as the tiles do: its data hears of the drag's start and end.
TEST_F(PhoneDragOutTest, TheDetailsListsDragStartsTheDownloadToo) {
    AndroidBrowser& browser = showTiles({"Internal shared storage"});
    window->setViewMode(6);
    QCoreApplication::processEvents();
    Receiver receiver;
    bool started = false;
    receiver.beforeAsking = [&] { started = dragFolders().size() == 1; };
    const int row = *rowOf(browser, "a9");
    browser.table->selectRows({row});
    QWidget* viewport = browser.table->viewport();
    const QPointF from = browser.table->visualRect(browser.table->model()->index(row, 0)).center();
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewport->mapTo(viewport->window(), at), viewport->mapToGlobal(at), Qt::LeftButton,
                          held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The view takes the first move for the start of a drag and drags at the next.
    send(QEvent::MouseMove, from + QPointF(15, 15), Qt::LeftButton);
    send(QEvent::MouseMove, from + QPointF(30, 30), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPointF(30, 30), Qt::NoButton);
    ASSERT_EQ(receiver.drags, 1);
    EXPECT_TRUE(started);
    EXPECT_EQ(names(receiver.records), QStringList{"a9"});
    const QStringList folders = dragFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(urlsOf(receiver.uriList), QList<QUrl>{QUrl::fromLocalFile(folders[0] + "/a9")});
    idle(browser);
}
