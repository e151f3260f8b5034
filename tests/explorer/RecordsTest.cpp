/*
 * Checks the small records the explorer is built on, without opening a window: entries made from
 * local files or phone items, folder names, tab states and the memory of a cut. Local entries are
 * read from real files in a TestDir, phone entries from PhoneItem values alone. The clipboard test
 * works on the shared FileClipboard and the general Pasteboard, so what it writes outlives the
 * test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QUrlQuery>

#include <limits>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/Entry.h"
#include "explorer/FileClipboard.h"
#include "explorer/FolderName.h"
#include "explorer/TabState.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"

namespace {

// A package such as App.app is a directory too, so both flags are set for it, but its kind must
// differ from that of a plain folder. An empty kind in a case stands for "anything but Folder".
TEST(EntryTest, LocalItems) {
    TestDir dir({"folder/", "App.app/", "photo.png", "notes.zzqq", "plain"});
    struct Case {
        QString name;
        bool directory;
        bool package;
        QString kind;
    };
    const Case cases[] = {
        {"folder", true, false, "Folder"},
        {"App.app", true, true, ""},  // the type's own description, never "Folder"
        {"photo.png", false, false, "PNG image"},
        {"notes.zzqq", false, false, "File"},
    };
    for (const Case& c : cases) {
        const Entry entry(QUrl::fromLocalFile(dir.path(c.name)));
        EXPECT_EQ(entry.directory, c.directory) << c.name.toStdString();
        EXPECT_EQ(entry.package, c.package) << c.name.toStdString();
        if (!c.kind.isEmpty()) EXPECT_EQ(entry.kind, c.kind) << c.name.toStdString();
        else EXPECT_NE(entry.kind, "Folder") << c.name.toStdString();
        // Folders report 0 whatever they hold, so their size never adds to a total.
        if (c.directory) EXPECT_EQ(entry.size, 0) << c.name.toStdString();
        EXPECT_TRUE(entry.modified.has_value()) << c.name.toStdString();
        EXPECT_FALSE(entry.added.has_value());
    }
    const Entry file(QUrl::fromLocalFile(dir.path("photo.png")));
    // Expects 9 bytes for "photo.png", which rests on TestDir filling each file with its own name.
    EXPECT_EQ(file.size, QString("photo.png").size());
}

// Building an entry for a path that does not exist is no error: the URL is kept, the dates stay
// empty, and the kind is the general "File" in spite of the .txt ending.
TEST(EntryTest, MissingItemIsAPlainFile) {
    TestDir dir;
    const QUrl url = QUrl::fromLocalFile(dir.path("gone.txt"));
    const Entry entry(url);
    EXPECT_EQ(entry.url, url);
    EXPECT_FALSE(entry.directory);
    EXPECT_FALSE(entry.package);
    EXPECT_EQ(entry.size, 0);
    EXPECT_FALSE(entry.modified || entry.created || entry.added);
    EXPECT_EQ(entry.kind, "File");
}

// Sums stop at the largest qint64: max - 5 plus 10 gives max, where plain addition would overflow.
// totalSize keeps to the same limit over a list, so adding 10 twice to a full sum leaves it at
// max.
TEST(EntryTest, SizesSaturateInsteadOfWrapping) {
    const qint64 max = std::numeric_limits<qint64>::max();
    EXPECT_EQ(addSizes(max, 1), max);
    EXPECT_EQ(addSizes(max - 5, 10), max);
    EXPECT_EQ(addSizes(3, 4), 7);
    Entry big;
    big.size = max;
    Entry small;
    small.size = 10;
    EXPECT_EQ(totalSize({big, small, small}), max);
}

// Builds a phone address whose "location" query is a Base64 JSON array with one object per folder,
// outermost first and with ids from 1; {"Internal storage", "DCIM", "Camera"} gives ids 1, 2 and
// 3. Names go into the JSON as they are, so they must not hold quotes or backslashes.
QUrl phoneLocation(const QStringList& names) {
    QString json = "[";
    for (int i = 0; i < names.size(); ++i)
        json += QString("%1{\"id\":%2,\"storage\":65537,\"name\":\"%3\",\"folder\":true,\"size\":0}")
                    .arg(i ? "," : "")
                    .arg(i + 1)
                    .arg(names[i]);
    json += "]";
    QUrl url("android://phone/" + names.join('/'));
    QUrlQuery query;
    query.addQueryItem("location", QString::fromLatin1(json.toUtf8().toBase64()));
    url.setQuery(query);
    return url;
}

TEST(FolderNameTest, Cases) {
    struct Case {
        QUrl url;
        QString expected;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile("/"), "File System"},
        {QUrl::fromLocalFile("/home/user/Documents"), "Documents"},
        {QUrl::fromLocalFile("/home/user/Documents/"), "Documents"},
        {QUrl::fromLocalFile("/tmp/with space"), "with space"},
        {QUrl("android://phone"), "Android USB"},
        {phoneLocation({"Internal storage", "DCIM", "Camera"}), "Camera"},
        {QUrl("android://phone/65537/22/DCIM"), "Android USB"},
    };
    for (const Case& c : cases) EXPECT_EQ(folderName(c.url), c.expected) << c.url.toString().toStdString();
}

// Each newly built tab gets its own id, even for the same folder, while a copy keeps the id and so
// still stands for the same tab. Given only a folder, a tab starts with that folder as its whole
// history, at index 0.
TEST(TabStateTest, NewTabsStartOnTheirFolder) {
    const QUrl folder = QUrl::fromLocalFile("/tmp");
    const TabState first(folder);
    const TabState second(folder, {folder}, 0);
    EXPECT_EQ(first.history, QList<QUrl>{folder});
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.query, "");
    EXPECT_EQ(second.query, "");
    EXPECT_NE(first.id, second.id);
    const TabState copy = first;
    EXPECT_EQ(copy.id, first.id);
}

// writeFileUrls returns the board's new change count, and a cut is pending only while the recorded
// count is still the board's. Each later write to the board, even of the same files, therefore
// ends it.
TEST(FileClipboardTest, PasteMovesOnlyWhileTheCutIsCurrent) {
    FileClipboard& clipboard = FileClipboard::shared();
    Pasteboard& board = Pasteboard::general();
    const QUrl a = QUrl::fromLocalFile("/tmp/a"), b = QUrl::fromLocalFile("/tmp/b");

    // Cut a and b.
    clipboard.changeCount = board.writeFileUrls({a, b});
    // The count and the list are set together, since the one says whether the cut still holds and
    // the other what it covers.
    clipboard.urls = {a, b};
    EXPECT_TRUE(clipboard.cutPending());
    EXPECT_TRUE(clipboard.isCut(a));

    // Moving only a keeps b pending.
    clipboard.moved({a});
    // moved() takes a off the list without writing to the board, so the counts still match and b
    // can be pasted later.
    EXPECT_EQ(clipboard.urls, QList<QUrl>{b});
    EXPECT_TRUE(clipboard.cutPending());

    // Anything else written to the clipboard ends the cut without touching the record.
    board.writeFileUrls({a});
    EXPECT_FALSE(clipboard.cutPending());
    // b is still in the list here, so isCut has to look at the change count as well as the list.
    EXPECT_FALSE(clipboard.isCut(b));
    EXPECT_EQ(clipboard.urls, QList<QUrl>{b});

    // A move that uses up the list resets the change count.
    clipboard.changeCount = board.writeFileUrls({b});
    // The line above records a fresh count while b is still listed, which makes the cut current
    // again; moving b then empties the list.
    clipboard.moved({b});
    EXPECT_TRUE(clipboard.urls.isEmpty());
    EXPECT_EQ(clipboard.changeCount, -1);
    EXPECT_FALSE(clipboard.cutPending());
}

}  // namespace

#include "phone/PhoneRecords.h"

namespace {

// In the address the storage number comes before the item's id: id 22 on storage 65537 gives
// "/65537/22/DCIM". A modification time of 0 means no date, so the field stays empty.
TEST(EntryTest, PhoneItems) {
    const Entry dcim(PhoneItem(22, 65537, "DCIM", true, 0, 0.0));
    EXPECT_EQ(dcim.url.toString(), "android://phone/65537/22/DCIM");
    EXPECT_TRUE(dcim.directory);
    EXPECT_FALSE(dcim.package);
    EXPECT_EQ(dcim.kind, "Folder");
    EXPECT_FALSE(dcim.modified.has_value());
    EXPECT_FALSE(dcim.added.has_value());

    // Takes the values at their limits: the largest quint64 does not fit a qint64 and is held at
    // its maximum, a negative time gives no modified date, and "20240307T210500.0" is read as 7
    // March 2024, 21:05.
    const Entry spaced(PhoneItem(7, 65537, "My photo.jpg", false, ~quint64(0), -5.0, QString("20240307T210500.0")));
    // The space is encoded in the full address, but fileName() must give the name back with a
    // plain space.
    EXPECT_TRUE(spaced.url.toString(QUrl::FullyEncoded).endsWith("/My%20photo.jpg"));
    EXPECT_EQ(spaced.url.fileName(), "My photo.jpg");
    EXPECT_EQ(spaced.size, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(spaced.modified.has_value());
    ASSERT_TRUE(spaced.created.has_value());
    EXPECT_EQ(*spaced.created, QDateTime(QDate(2024, 3, 7), QTime(21, 5)));
    EXPECT_EQ(spaced.kind, "JPEG image");

    // A phone name is shown as the phone gave it: a leading U+FEFF and a "/" are part of it.
    for (const QString& name : {QChar(0xFEFF) + QString("notes.txt"), QString("a/b\uFEFF")})
        EXPECT_EQ(Entry(PhoneItem(9, 65537, name, false, 1)).name(), name);

    // Seconds keep their fraction: 1700000000.5 becomes 1700000000500 milliseconds. The text "bad"
    // cannot be read as a date, which leaves created empty and does not disturb modified.
    const Entry dated(PhoneItem(8, 65537, "notes", false, 12, 1700000000.5, QString("bad")));
    ASSERT_TRUE(dated.modified.has_value());
    EXPECT_EQ(dated.modified->toMSecsSinceEpoch(), 1700000000500);
    EXPECT_FALSE(dated.created.has_value());
    EXPECT_EQ(dated.kind, "File");
}

}  // namespace
