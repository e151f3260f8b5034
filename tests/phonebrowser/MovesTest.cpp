// Cut and paste on the phone, moves with their checks, and drops on the phone browser.
#include "PhoneCommands.h"

#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>

#include "views/ExplorerIconView.h"

class PhoneMovesTest : public PhoneCommandsTest {
protected:
    // Reads the clipboard anew at each call, so a test sees what the last cut or copy left there
    // and not an earlier state.
    QList<PhoneItem> clipboardRecords() const {
        return PhoneClipboard::read(QGuiApplication::clipboard()->mimeData());
    }

    // The item the phone browser lists under `name` in the folder shown.
    PhoneItem item(const AndroidBrowser& browser, const QString& name) const {
        // A name that is not listed becomes row -1, for which value() gives an empty PhoneItem
        // instead of failing an index check.
        return browser.items.value(rowOf(browser, name).value_or(-1));
    }
};

TEST_F(PhoneMovesTest, CutAndPasteMoveOnThePhoneAfterTheDestinationWasChecked) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    select(browser, {"a9", "b"});
    // Sent as a key press to the table rather than by calling cutFiles(), so the way from the
    // shortcut to the browser is tested too.
    QTest::keyClick(browser.table, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(names(clipboardRecords()), QStringList({"a9", "b"}));
    EXPECT_TRUE(browser.canPasteFiles());

    // Into the folder that holds them: nothing moves.
    browser.table->clearSelection();
    // The items already lie in this folder, so the check finds their own names taken there and
    // refuses the paste before any move starts.
    window->pasteAction();
    settle(browser);
    EXPECT_EQ(statusLine(), "An item with that name already exists. Nothing was moved.");

    AndroidBrowser& music = showPath({"Internal shared storage", "Music"});
    music.pasteFiles();
    // A paste has two stages. The destination is read first, with only the browser's status
    // telling of it, and the window becomes busy once the moves themselves begin. That is why the
    // test waits for busy() before it waits for the end.
    EXPECT_EQ(statusLine(), QString::fromUtf8("Checking destination\u2026"));
    EXPECT_FALSE(window->busy()) << "not yet while checking";
    ASSERT_TRUE(waitFor([&] { return window->busy(); }));
    idle(music);
    // Inside this test music is the browser, which hides the fixture's folder id of the same name,
    // so the id has to be reached through this.
    EXPECT_EQ(phoneNames(this->music), QStringList({"a9", "b", "song.mp3"}));
    EXPECT_FALSE(phoneNames(phoneRootId).contains("a9"));
    EXPECT_TRUE(rowOf(music, "a9")) << "the folder was read again";
    EXPECT_EQ(window->transferProgress->accessibilityValue(), 100);
    EXPECT_EQ(names(clipboardRecords()), QStringList({"a9", "b"})) << "the records stay after the move";

    // A storage is never cut; phone items on the clipboard win over files there too.
    AndroidBrowser& root = show();
    select(root, {"Internal shared storage"});
    // Refused without touching the clipboard: the two records of the earlier cut are still there.
    root.cutFiles();
    EXPECT_EQ(clipboardRecords().size(), 2);
    TestDir local({"local.txt"});
    AndroidBrowser& top = showPath({"Internal shared storage"});
    auto* both = new QMimeData;
    both->setUrls({QUrl::fromLocalFile(local.path("local.txt"))});
    // One clipboard with both a local file and a phone record. Only a10 arrives in Music and
    // local.txt does not, so the paste took the records and left the URLs alone.
    PhoneClipboard::write(*both, {item(top, "a10")});
    Pasteboard::general().writeData(both);
    AndroidBrowser& into = showPath({"Internal shared storage", "Music"});
    into.pasteFiles();
    idle(into);
    EXPECT_EQ(phoneNames(this->music), QStringList({"a10", "a9", "b", "song.mp3"}));
}

TEST_F(PhoneMovesTest, AMoveIsRefusedWholeOrStopsAtTheFirstFailure) {
    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM"});
    const QList<PhoneItem> dcimPath = browser.history;
    const PhoneItem cameraFolder = item(browser, "Camera");
    // moveItems() is given the destination's full path with the destination itself as last entry:
    // the storage, DCIM, Camera. Comparing the moved items with that path is enough to find a
    // folder going into itself or below itself.
    QList<PhoneItem> cameraPath = dcimPath;
    cameraPath.append(cameraFolder);
    // DCIM into its own subfolder Camera: DCIM is in the path, so the refusal is there at once,
    // with no wait for the phone.
    browser.moveItems({dcimPath.last()}, cameraFolder, cameraPath);
    EXPECT_EQ(statusLine(), "A folder cannot be moved into itself or its descendants.");
    // Camera into Camera: this time the item is the last entry of the path.
    browser.moveItems({cameraFolder}, cameraFolder, cameraPath);
    EXPECT_EQ(statusLine(), "A folder cannot be moved into itself or its descendants.");

    // Three items, the second's name taken in the destination: none of them moves.
    AndroidBrowser& top = showPath({"Internal shared storage"});
    const PhoneItem musicFolder = item(top, "Music");
    phone.reload();
    // The taken name belongs to the second of the three items, so a check made item by item would
    // already have moved a9 when it met the clash.
    phone.addFile(storage, music, "a10", "taken");
    phone.save();
    top.moveItems({item(top, "a9"), item(top, "a10"), item(top, "b")}, musicFolder, {top.history.first(), musicFolder});
    settle(top);
    EXPECT_EQ(statusLine(), "An item with that name already exists. Nothing was moved.");
    EXPECT_TRUE(phoneNames(phoneRootId).contains("a9"));

    // The second goes behind the browser's back: the first stays moved, the third is not tried.
    const PhoneItem b = item(top, "b");
    bool gone = false;
    PhoneBridge::run({"delete", QString::number(b.id)}, {}, [&](const PhoneReply&) { gone = true; });
    ASSERT_TRUE(waitFor([&] { return gone; }));
    // The name b is free in Music, so the check lets the move through and the failure comes only
    // at b itself: a9 has gone by then, and Z has not been tried.
    top.moveItems({item(top, "a9"), b, item(top, "Z")}, musicFolder, {top.history.first(), musicFolder});
    idle(top);
    EXPECT_EQ(statusLine(), "This phone could not move the item. The original was kept.");
    EXPECT_TRUE(phoneNames(music).contains("a9"));
    EXPECT_TRUE(phoneNames(phoneRootId).contains("Z"));
    // The row is out of date here, since a9 already lies in Music. After a failed move the list
    // stays as it was until something else reloads it.
    EXPECT_TRUE(rowOf(top, "a9")) << "no reload after a failure";
}

TEST_F(PhoneMovesTest, DropsGoIntoTheFolderUnderThePointerOrTheFolderShown) {
    TestDir local({"dropped.txt"});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(local.path("dropped.txt"))});
    QMimeData records;  // from another program: no source in this one
    PhoneClipboard::write(records, {PhoneItem(7, storage, "x", false, 1)});

    AndroidBrowser& root = show();
    window->resize(1000, 700);
    // The points below come from row and tile geometry, so the window must have its size and be on
    // screen before they are worked out.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Gives the middle of the row's first cell in the table's viewport. The name must be listed,
    // because the row is used without a check.
    const auto at = [](AndroidBrowser& browser, const QString& name) {
        return browser.table->visualRect(browser.table->model()->index(*rowOf(browser, name), 0)).center();
    };
    QDragMoveEvent overStorage(at(root, "Internal shared storage"), Qt::CopyAction | Qt::MoveAction, &files,
                               Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(root.dropOperation(&overStorage), Qt::IgnoreAction) << "nothing goes among the storages";

    AndroidBrowser& browser = showPath({"Internal shared storage"});
    const auto hover = [&](const QPoint& point, const QMimeData& data) {
        QDragMoveEvent event(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        return browser.dropOperation(&event);
    };
    // Five pixels above the lower edge of the viewport, below the last row, so that the folder
    // shown is the only possible target.
    const QPoint blank(20, browser.table->viewport()->height() - 5);
    EXPECT_EQ(hover(at(browser, "Music"), files), Qt::CopyAction);
    // The mark is the row number when a folder row takes the drop and -1 when the folder shown
    // does, as over the file a9 below.
    EXPECT_EQ(browser.table->dropMark(), rowOf(browser, "Music"));
    EXPECT_EQ(hover(at(browser, "a9"), files), Qt::CopyAction) << "a file row: the folder shown";
    EXPECT_EQ(browser.table->dropMark(), -1) << "the whole table";
    EXPECT_EQ(hover(blank, records), Qt::IgnoreAction) << "records of another program are not taken";

    QDropEvent drop(at(browser, "Music"), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(browser.performPhoneDrop(&drop));
    idle(browser);
    EXPECT_EQ(phoneNames(music), QStringList({"dropped.txt", "song.mp3"}));

    // In an icon mode the folder tile under the pointer takes the drop.
    window->setViewMode(2);
    // Lets the icon view lay out its tiles before their frames are read.
    QCoreApplication::processEvents();
    ExplorerIconCanvas* canvas = browser.icons->fileCanvas;
    const QPoint dcimTile = canvas->itemFrame(*rowOf(browser, "DCIM")).center().toPoint();
    QDragMoveEvent overTile(dcimTile, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(browser.dropTarget(&overTile));
    EXPECT_EQ(browser.dropTarget(&overTile)->folder.name, "DCIM");
    // The target's path ends with the folder itself, the same form moveItems() expects for a
    // destination.
    EXPECT_EQ(names(browser.dropTarget(&overTile)->parents), QStringList({"Internal shared storage", "DCIM"}));

    // Rows as drag sources: never a storage, nothing while busy.
    EXPECT_TRUE(browser.pasteboardWriterForRow(*rowOf(browser, "a9")));
    // One lock stops both directions: a row gives nothing to drag, and the tile that was a target
    // a moment ago takes no drop.
    browser.lock("Working");
    EXPECT_FALSE(browser.pasteboardWriterForRow(*rowOf(browser, "a9")));
    EXPECT_FALSE(browser.dropTarget(&overTile)) << "no drops while busy";
    browser.unlock("");
    AndroidBrowser& storages = show();
    EXPECT_FALSE(storages.pasteboardWriterForRow(0));
}
