// The phone tab's search, view modes, table and panes: what the user sees change as they type,
// switch modes, select, sort and open the side panes.
#include "PhoneWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QJsonArray>
#include <QMimeData>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include "chrome/FlatButton.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "media/InlinePlayControls.h"
#include "panels/ExplorerPreviewPane.h"
#include "phone/PhoneClipboard.h"
#include "platform/Pasteboard.h"
#include "settings/FolderColors.h"
#include "chrome/Palette.h"
#include "views/ExplorerIconView.h"

namespace {

// Replaces the whole text, so calling this with "a" and then "so" searches for "so", not "aso".
void type(Explorer& window, const QString& text) { window.search->setText(text); }

// Gives the value as text, which suits names and tooltips; flags and icons are read from the model
// directly.
QString cell(const AndroidBrowser& browser, int row, int column, int role = Qt::DisplayRole) {
    return browser.table->model()->index(row, column).data(role).toString();
}

}  // namespace

TEST_F(PhoneWindowTest, SearchingAndClearingTheSearch) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    type(*window, "a");
    EXPECT_FALSE(browser.searching) << "this folder completes at once";
    // Both matches are in the folder itself, listed in the window's name order with numbers
    // compared as numbers. Nothing is waited for, since a search of this folder alone has finished
    // when setText returns.
    EXPECT_EQ(names(browser.items), QStringList({"a9", "a10"}));
    EXPECT_EQ(statusLine(), QString::fromUtf8("2 results \u00B7 This folder"));
    // A child widget's isVisible is false while its window is not shown, which the second half
    // allows for. isHidden, used after the clearing, reads the widget's own state and needs no
    // shown window.
    EXPECT_TRUE(window->clearSearchButton->isVisible() || !window->isVisible());

    // Widening the scope searches again with the text already typed. This walk asks the phone for
    // subfolders, so it has to be waited for; a.jpg lies two levels down, in DCIM/Camera.
    window->changeSearchScope(1);
    ASSERT_TRUE(waitFor([&] { return !browser.searching; }));
    EXPECT_TRUE(names(browser.items).contains("a.jpg")) << names(browser.items).join(",").toStdString();
    EXPECT_EQ(statusLine(), QString::fromUtf8("%1 results \u00B7 Folder + subfolders").arg(browser.items.size()));

    window->clearSearch();
    // The full listing is back without a wait. It has seven names, because .hidden is not listed,
    // and folders stand among the files in name order.
    EXPECT_EQ(names(browser.items), QStringList({"a9", "a10", "b", "DCIM", "m", "Music", "Z"}));
    // The parents of hits belong to a search only, so none may remain once the ordinary listing is
    // back.
    EXPECT_TRUE(browser.resultParents.isEmpty());
    EXPECT_EQ(statusLine(), "7 items");
    EXPECT_TRUE(window->clearSearchButton->isHidden());
}

TEST_F(PhoneWindowTest, FoldersASearchCouldNotReadAreCountedAndANewLetterAbandonsTheWalk) {
    // A second storage gives the walk two folders to list, one for each of the two failures.
    phone.addStorage("SD card");
    AndroidBrowser& browser = show();
    // From the root the walk asks for the storages, then lists both: those two fail.
    phone.reload();
    // Set once the window has settled at the root, so both failures are left for the walk. The
    // search must carry on past them and count them, not stop at the first.
    phone.setFault("list", QJsonObject{{"errors", QJsonArray{"I/O error"}}}, 2);
    phone.save();
    // Assigning the field starts nothing by itself; the search begins with the typing that
    // follows, already in the wider scope.
    window->searchScope = 1;
    type(*window, "jpg");
    ASSERT_TRUE(waitFor([&] { return !browser.searching; }));
    EXPECT_TRUE(statusLine().endsWith(QString::fromUtf8(" results \u00B7 Folder + subfolders \u00B7 2 unavailable folders")))
        << statusLine().toStdString();

    phone.reload();
    // Holding one listing back for 300 ms keeps the first walk open long enough to see its
    // progress text and to type again while it runs.
    phone.setFault("list", QJsonObject{{"delayMs", 300}}, 1);
    phone.save();
    window->searchScope = 2;
    type(*window, "a");
    EXPECT_TRUE(browser.searching);
    EXPECT_TRUE(statusLine().startsWith(QString::fromUtf8("Searching phone\u2026")));
    type(*window, "so");
    ASSERT_TRUE(waitFor([&] { return !browser.searching; }));
    // "so" matches song.mp3 alone, while "a" would also have brought names such as a9. A late
    // result of the abandoned walk would therefore show up here.
    EXPECT_EQ(names(browser.items), QStringList{"song.mp3"}) << "only the second search's results";
    // The status line has no unavailable folders in it, so the count of the earlier search was not
    // carried over.
    EXPECT_EQ(statusLine(), QString::fromUtf8("1 result \u00B7 This phone"));
}

TEST_F(PhoneWindowTest, TypingWhileAnotherOperationRunsChangesNothingUntilItsListingReapplies) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    // Lock stands in for a running transfer: it makes the browser busy and puts its text on the
    // status line, which typing must not overwrite.
    browser.lock("Sending to phone\u2026");
    type(*window, "a9");
    // Still the whole folder: the text is kept in the search field but not applied while the lock
    // holds.
    EXPECT_EQ(browser.items.size(), 7);
    EXPECT_EQ(statusLine(), QString::fromUtf8("Sending to phone\u2026"));
    browser.unlock("Files sent");
    browser.reload();  // an upload lists the folder again: the search text applies to it
    settle(browser);
    EXPECT_EQ(names(browser.items), QStringList{"a9"});
}

TEST_F(PhoneWindowTest, OneSelectionInTheTableAndTheIconView) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    // Mode 6 shows the table and mode 2 the tiles. Both views belong to the same browser, and one
    // is hidden while the other shows.
    window->setViewMode(6);
    EXPECT_FALSE(browser.table->isHidden());
    EXPECT_TRUE(browser.icons->isHidden());
    select(browser, {"m", "b"});

    window->setViewMode(2);
    EXPECT_TRUE(browser.table->isHidden());
    EXPECT_FALSE(browser.icons->isHidden());
    ExplorerIconCanvas* canvas = browser.icons->fileCanvas;
    EXPECT_EQ(canvas->entries.size(), browser.items.size());
    EXPECT_EQ(canvas->entries[3].name(), browser.items[3].name);
    // Rows and tiles share their numbering. The listing is a9, a10, b, DCIM, m, Music, Z, so "b"
    // is 2 and "m" is 4.
    EXPECT_EQ(canvas->selection, (IndexSet{2, 4}));
    EXPECT_EQ(window->focusWidget(), canvas);

    // A choice on the tiles reaches the table once and is not sent back.
    int tableChanges = 0;
    // Counts the table's selection signals. If the table's change were sent back to the tiles and
    // returned, the count would pass 1.
    QObject::connect(browser.table->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++tableChanges; });
    canvas->commitSelection({0}, 0);
    EXPECT_EQ(tableChanges, 1);
    EXPECT_EQ(names(browser.selectedItems()), QStringList{"a9"});
    EXPECT_EQ(window->countLabel->text(), "1 selected");

    // Control with the wheel steps the view size by one and stops there at the ends.
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        // An angle delta of 120 is one notch of a common wheel. The event goes straight to the
        // handler, whose result tells whether it took the event as a zoom.
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        return browser.icons->onMouseWheel(&event);
    };
    const int start = window->viewSizeSlider->value();
    EXPECT_TRUE(wheel(120, Qt::ControlModifier));
    EXPECT_EQ(window->viewSizeSlider->value(), start + 1);
    // Control together with Alt, or no modifier at all, is declined and leaves the slider alone:
    // one step up and one step down later it is back at its start.
    EXPECT_FALSE(wheel(120, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(wheel(120, Qt::NoModifier));
    EXPECT_TRUE(wheel(-120, Qt::MetaModifier)) << "Meta stands in for Ctrl";
    EXPECT_EQ(window->viewSizeSlider->value(), start);
    // Twelve notches are more than the whole range of 0 to 9, so the end is reached from whatever
    // size the test started with.
    for (int step = 0; step < 12; ++step) wheel(120, Qt::ControlModifier);
    EXPECT_EQ(window->viewSizeSlider->value(), 9);
    for (int step = 0; step < 12; ++step) wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(window->viewSizeSlider->value(), 0);
    // The smallest size is the table's mode, so the wheel has led from the tiles back to where the
    // test began.
    EXPECT_EQ(window->viewMode, 6);

    // Tiles are dragged as phone records, unless the browser is busy.
    std::unique_ptr<QMimeData> drag(browser.icons->remoteDragWriter({4, 99}));
    // No drag is started that could take the data over, so the unique_ptr frees it. Index 99 lies
    // beyond the seven rows and is skipped; row 4 alone is written. With no valid row left there
    // is no data at all.
    ASSERT_TRUE(drag);
    EXPECT_EQ(names(PhoneClipboard::read(drag.get())), QStringList{browser.items[4].name});
    EXPECT_EQ(browser.icons->remoteDragWriter({99}), nullptr);
    browser.lock("Busy");
    EXPECT_EQ(browser.icons->remoteDragWriter({0}), nullptr);
}

TEST_F(PhoneWindowTest, RowsTellTheirPlaceAndMediaRowsGetAPlayButton) {
    // A folder with a film's ending shows that the play button depends on the item being a file as
    // well as on its name. It is added before showPath opens the window, so the first listing has
    // it.
    phone.addFolder(storage, phoneRootId, "Trailer.mp4");
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    const int name = 0;
    const std::optional<int> trailer = rowOf(browser, "Trailer.mp4");
    ASSERT_TRUE(trailer);
    EXPECT_EQ(cell(browser, *trailer, name, Qt::ToolTipRole), "Android USB/Internal shared storage/Trailer.mp4");
    EXPECT_FALSE(browser.table->playButtons->hasButton(*trailer)) << "a folder plays nothing";

    browser.openItem(browser.items[*rowOf(browser, "Music")]);
    settle(browser);
    // song.mp3 is the only item in Music, so it is row 0. The model offers the button in the name
    // column only.
    EXPECT_TRUE(browser.table->playButtons->hasButton(0));
    EXPECT_TRUE(browser.table->model()->index(0, name).data(PhoneTableModel::PlayButtonRole).toBool());
    EXPECT_FALSE(browser.table->model()->index(0, 1).data(PhoneTableModel::PlayButtonRole).toBool());

    // A search hit tells where it was found, not where the search started.
    window->navigate(PhoneLocation::url({browser.history.first()}), true);
    settle(browser);
    window->searchScope = 1;
    type(*window, "b.jpg");
    // Waits for a hit as well as for the end of the walk, because the next check reads row 0.
    ASSERT_TRUE(waitFor([&] { return !browser.searching && !browser.items.isEmpty(); }));
    EXPECT_EQ(cell(browser, 0, name, Qt::ToolTipRole), "Android USB/Internal shared storage/DCIM/Camera/b.jpg");
}

TEST_F(PhoneWindowTest, ARightClickSettlesTheSelectionFirst) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    PhoneTable& table = *browser.table;
    // visualRect needs a table that is laid out. At this height the seven rows also leave free
    // space at the bottom for the click beside the rows.
    table.resize(800, 400);
    table.show();
    const auto pointAt = [&](int row) { return table.visualRect(table.model()->index(row, 0)).center(); };
    select(browser, {"a9", "a10", "b"});
    // The menu itself is not looked at, only what asking for it does to the selection. A row
    // outside the selection replaces it, a row inside keeps all three, and empty space clears it.
    table.menuFor(pointAt(*rowOf(browser, "m")));
    EXPECT_EQ(names(browser.selectedItems()), QStringList{"m"});
    select(browser, {"a9", "a10", "b"});
    table.menuFor(pointAt(*rowOf(browser, "a10")));
    EXPECT_EQ(browser.selectedItems().size(), 3);
    table.menuFor(QPoint(10, table.viewport()->height() - 2));
    EXPECT_TRUE(browser.selectedItems().isEmpty());
}

TEST_F(PhoneWindowTest, CtrlOrMetaClickTogglesOneRow) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    PhoneTable& table = *browser.table;
    window->resize(900, 500);
    window->show();
    // The clicks below are real mouse events sent to the viewport, so the window has to be on
    // screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto pointAt = [&](const QString& name) {
        return table.visualRect(table.model()->index(*rowOf(browser, name), 0)).center();
    };
    // The plain click on a9 starts each round from one selected row, whatever the round before
    // left. Toggling b then gives a9 and b, and toggling a9 leaves b. Both modifiers must behave
    // alike.
    for (const Qt::KeyboardModifier toggle : {Qt::ControlModifier, Qt::MetaModifier}) {
        const std::string held = toggle == Qt::ControlModifier ? "Ctrl" : "Meta";
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, pointAt("a9"));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, toggle, pointAt("b"));
        EXPECT_EQ(names(browser.selectedItems()), QStringList({"a9", "b"})) << held;
        QTest::mouseClick(table.viewport(), Qt::LeftButton, toggle, pointAt("a9"));
        EXPECT_EQ(names(browser.selectedItems()), QStringList({"b"})) << held;
    }
}

TEST_F(PhoneWindowTest, PasteNeedsAFolderAndFilesThatAreNotLinks) {
    AndroidBrowser& root = show();
    TestDir local({"plain.txt"});
    QFile::link(local.path("plain.txt"), local.path("link.txt"));
    Pasteboard::general().writeFileUrls({QUrl::fromLocalFile(local.path("plain.txt"))});
    // Asked before showPath moves the window on to a folder. The clipboard is the same for the
    // next check, so only the place makes the difference.
    EXPECT_FALSE(root.canPasteFiles()) << "not into the list of storages";
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    EXPECT_TRUE(browser.canPasteFiles());
    // A single link refuses the whole paste, even with an ordinary file beside it.
    Pasteboard::general().writeFileUrls({QUrl::fromLocalFile(local.path("plain.txt")),
                                         QUrl::fromLocalFile(local.path("link.txt"))});
    EXPECT_FALSE(browser.canPasteFiles());
    auto* records = new QMimeData;
    // Records copied from a phone count as pastable just as local files do. The same clipboard is
    // refused once the browser is locked.
    PhoneClipboard::write(*records, {PhoneItem(5, storage, "x", false, 1)});
    Pasteboard::general().writeData(records);
    EXPECT_TRUE(browser.canPasteFiles());
    browser.lock("Busy");
    EXPECT_FALSE(browser.canPasteFiles());
}

TEST_F(PhoneWindowTest, SortingKeepsTheSelectionAndHeaderClicksSetTheWindowsOrder) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    select(browser, {"Z", "a9"});
    // The selection follows the items and not the row numbers: a9 moves from row 0 to row 6 and Z
    // from row 6 to row 0. selectedItems answers in row order, so Z now comes first.
    window->reverseSort();
    EXPECT_EQ(names(browser.items), QStringList({"Z", "Music", "m", "DCIM", "b", "a10", "a9"}));
    EXPECT_EQ(names(browser.selectedItems()), QStringList({"Z", "a9"}));
    EXPECT_EQ(browser.items.size(), 7) << "sorted again, not listed again";
    browser.selectAllItems();
    window->reverseSort();
    EXPECT_EQ(browser.selectedItems().size(), 7);
    // Restoring the selection row by row would leave seven ranges.
    EXPECT_EQ(browser.table->selectionModel()->selection().size(), 1) << "every row kept as one range";

    QHeaderView* header = browser.table->header();
    // Setting the indicator makes the header send the signal that a click on it leads to, and the
    // window's sort key and direction must follow.
    header->setSortIndicator(4, Qt::AscendingOrder);  // "size"
    EXPECT_EQ(window->sortKey, "size");
    EXPECT_TRUE(window->ascending);
    const QStringList bySize = names(browser.items);
    header->setSortIndicator(2, Qt::DescendingOrder);  // "dimensions" does not sort
    EXPECT_EQ(window->sortKey, "size");
    EXPECT_EQ(names(browser.items), bySize);
    // The arrow is put back on the size column, so the header keeps showing the order that is
    // really in use.
    EXPECT_EQ(header->sortIndicatorSection(), 4);
}

TEST_F(PhoneWindowTest, TheDetailsAndPreviewPanesFollowTheWindowsSwitches) {
    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM", "Camera"});
    window->togglePreview();
    EXPECT_FALSE(browser.phonePreview->isHidden());
    // Opening the details while the preview is open must close the preview, both in the window's
    // switches and in the browser's own panes.
    window->toggleDetails();
    EXPECT_TRUE(window->detailsVisible);
    EXPECT_FALSE(window->previewVisible) << "the two panes are never shown together";
    EXPECT_TRUE(browser.phonePreview->isHidden());
    EXPECT_FALSE(browser.phoneDetailsHost->isHidden());
    EXPECT_TRUE(window->detailsScroll->isHidden()) << "the window's own pane stays hidden";
    EXPECT_EQ(browser.phoneDetails->text(), "Select an item to see its details.");
    select(browser, {"a.jpg", "b.jpg"});
    const QString text = browser.phoneDetails->text();
    EXPECT_TRUE(text.startsWith("a.jpg\n\nJPEG image\nAndroid USB/Internal shared storage/DCIM/Camera\n"));
    // The dimensions are the last line of a block and an empty line parts it from the next, so
    // this text spans the end of the first block and the start of the second.
    EXPECT_TRUE(text.contains("Dimensions: Unavailable from phone\n\nb.jpg\n\nJPEG image\n")) << "one block each";

    const QUuid before = browser.previewToken;
    window->togglePreview();
    EXPECT_NE(browser.previewToken, before) << "every change makes earlier previews stale";
    // Closing from within the pane must also turn the window's switch off, or the two would
    // disagree about what is shown.
    browser.phonePreview->onClose();
    EXPECT_TRUE(browser.phonePreview->isHidden());
    EXPECT_FALSE(window->previewVisible);
}

TEST_F(PhoneWindowTest, PhoneFoldersWearTheirColoursInTheTableAndOnTiles) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    // Copies, so they stay valid when the browser lists another folder. This `music` hides the
    // fixture's field of the same name, which holds only an id.
    const PhoneItem music = browser.items[*rowOf(browser, "Music")];
    const PhoneItem plain = browser.items[*rowOf(browser, "Z")];
    FolderColors::shared().set(QString("#FF0000"), {browser.folderURL(music)});
    const auto icon = [&](const PhoneItem& item) {
        return browser.table->model()->index(*rowOf(browser, item.name), 0).data(Qt::DecorationRole).value<QIcon>();
    };
    // Copies of one QIcon share their cache key, so equal keys mean that the plain folder gets the
    // common icon itself and not one that merely looks the same.
    EXPECT_EQ(icon(plain).cacheKey(), folderIcon().cacheKey());
    EXPECT_NE(icon(music).cacheKey(), folderIcon().cacheKey());
    const std::optional<QImage> tile = browser.icons->remoteThumbnail(Entry(music));
    ASSERT_TRUE(tile);
    EXPECT_FALSE(browser.icons->remoteThumbnail(Entry(plain))) << "the canvas draws the plain glyph";
    // The colour is kept by the folder's phone address, the same for a search hit.
    EXPECT_EQ(FolderColors::folderKey(browser.folderURL(music)), "android:/Internal shared storage/Music");

    // Each component of the path bar wears the icon of the folder it stands for.
    const QUrl musicFolder = browser.folderURL(music);
    showPath({"Internal shared storage", "Music"});
    // QIcon has no comparison of its own, so both sides are drawn at one size and compared as
    // images.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(20, 18)).toImage(); };
    QList<QImage> pathIcons;
    for (const PathBarItem& item : window->pathBar->items()) pathIcons << picture(item.icon);
    // The three components are the phone, its storage and Music. Only the last was given a colour,
    // so the first two must stay plain.
    EXPECT_EQ(pathIcons, QList<QImage>({picture(folderIcon()), picture(folderIcon()),
                                        picture(FolderColors::shared().icon(musicFolder))}));
    EXPECT_NE(pathIcons.last(), picture(folderIcon())) << "in the folder's colour";
    const QList<QToolButton*> buttons = window->pathBar->findChildren<QToolButton*>();
    // Buttons that are hidden or stand for folded folders are passed over; each remaining one
    // needs both an icon and the style that shows it beside the text.
    EXPECT_TRUE(std::all_of(buttons.begin(), buttons.end(), [](QToolButton* button) {
        // The "…" of folded earlier folders is no folder of its own.
        return button->isHidden() || button->accessibleName() == "Earlier folders" ||
               (!button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon);
    })) << "shown beside the names";
}
