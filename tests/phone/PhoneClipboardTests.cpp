/*
 * Checks that phone items survive a trip through the clipboard or a drag, and that keeping a
 * dragged promise copies a folder off a simulated phone. Items travel in QMimeData as one record
 * per line under a type of their own, beside any file URLs. The clipboard and drag tests both read
 * records back with PhoneClipboard::read, so the two carriers must agree on the format. The
 * fixture at the end builds a folder tree, then waits for each copy to report back.
 */
#include "phone/PhoneClipboard.h"
#include "phone/PhoneDragPromise.h"

#include "SimulatedPhoneTest.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "platform/NativePath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeData>

namespace {

const PhoneItem photo(41, 65537, "IMG_0001.jpg", false, 123456789012ull, 1700000000.5, QString("20240131T235959"), 4000,
                      3000);
const PhoneItem folder(42, 65537, "DCIM", true, 0);
// The size is 2^64 - 1, the largest unsigned 64-bit value. A detour through double would round it
// to 2^64 and break the comparison.
const PhoneItem arabic(43, 131073, QString::fromUtf8("ملف.txt"), false, 18446744073709551615ull);

TEST(PhoneClipboard, RecordsComeBackInOrderWithEveryField) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a file.txt")});
    PhoneClipboard::write(data, {photo, folder, arabic});
    EXPECT_EQ(PhoneClipboard::read(&data), QList<PhoneItem>({photo, folder, arabic}));
    EXPECT_EQ(data.urls().size(), 1) << "the files beside them stay";

    // File URLs alone, a null pointer and an empty list each read as no items.
    QMimeData onlyFiles;
    onlyFiles.setUrls({QUrl::fromLocalFile("/tmp/a")});
    EXPECT_TRUE(PhoneClipboard::read(&onlyFiles).isEmpty());
    EXPECT_TRUE(PhoneClipboard::read(nullptr).isEmpty());
    QMimeData empty;
    PhoneClipboard::write(empty, {});
    EXPECT_TRUE(PhoneClipboard::read(&empty).isEmpty());
}

TEST(PhoneClipboard, ForeignItemsAreSkipped) {
    QMimeData data;
    // Only the first and last lines are whole records. Plain text, a record without its size, an
    // array and a blank line are each passed over without ending the read.
    data.setData(PhoneClipboard::type(), PhoneClipboard::writer(photo) + "\nnot json\n" +
                                             R"({"id":1,"storage":2,"name":"no size","folder":false})" + "\n[1]\n\n" +
                                             PhoneClipboard::writer(folder));
    EXPECT_EQ(PhoneClipboard::read(&data), QList<PhoneItem>({photo, folder}));
    EXPECT_EQ(PhoneClipboard::type(), "local.tarnwell.phone-items");
    // A newline separates records, so one inside a record would split it into two unreadable
    // lines.
    EXPECT_FALSE(PhoneClipboard::writer(photo).contains('\n'));
}

TEST(PhoneDragPromise, OffersTheRecordAndTheTypeOfWhatItPromises) {
    struct Case {
        PhoneItem item;
        QString type;
    };
    const Case cases[] = {
        {photo, "image/jpeg"},
        {folder, "inode/directory"},
        {PhoneItem(44, 65537, "backup.qqzz", false, 3), "application/octet-stream"},
    };
    for (const Case& c : cases) {
        const PhoneDragPromise promise(c.item);
        EXPECT_EQ(promise.fileType(), c.type) << c.item.name.toStdString();
        EXPECT_EQ(promise.fileName(), c.item.name);
        EXPECT_EQ(promise.writableTypes().last(), PhoneClipboard::type());
        QMimeData data;
        data.setData(PhoneClipboard::type(), promise.data(PhoneClipboard::type()));
        EXPECT_EQ(PhoneClipboard::read(&data), QList<PhoneItem>{c.item});
    }
    // The drag offers what a promise writes; its records are read without asking for the files.
    const PhoneDragData drag({photo, folder});
    EXPECT_EQ(drag.formats(), PhoneDragPromise(photo).writableTypes());
    EXPECT_TRUE(drag.hasUrls());
    EXPECT_EQ(PhoneClipboard::read(&drag), QList<PhoneItem>({photo, folder}));
}

class PhoneDragPromiseOnPhone : public SimulatedPhoneTest {
protected:
    void SetUp() override {
        storage = phone.addStorage("Internal shared storage");
        album = phone.addFolder(storage, phoneRootId, "Album");
        phone.addFile(storage, album, "one.jpg", "jpeg bytes");
        const quint32 nested = phone.addFolder(storage, album, "nested");
        phone.addFolder(storage, nested, "empty");
        usePhone();
    }

    // Gives back the error passed to the callback, or none on success. The callback writes to this
    // function's locals by reference, so the wait must come before the return.
    std::optional<Error> keep(const PhoneItem& item, const QString& destination) {
        bool finished = false;
        std::optional<Error> result;
        PhoneDragPromise(item).writePromise(urlFromNativePath(QFile::encodeName(destination)),
                                            [&](const std::optional<Error>& error) {
                                                result = error;
                                                finished = true;
                                            });
        waitUntil([&] { return finished; });
        return result;
    }

    quint32 storage = 0;
    quint32 album = 0;
};

TEST_F(PhoneDragPromiseOnPhone, KeepingThePromiseRecreatesTheTreeAndNeverOverwrites) {
    TestDir target;
    const PhoneItem item(album, storage, "Album", true, 0);
    // The receiver names a file of its own choosing; the item's own name is used.
    EXPECT_FALSE(keep(item, target.path("Receiver's choice")));
    EXPECT_TRUE(QDir(target.path("Album/nested/empty")).exists()) << "empty subfolders come along";
    QFile file(target.path("Album/one.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "jpeg bytes");

    // The first copy left "Album" in the target, so the second must end in an error.
    const std::optional<Error> clash = keep(item, target.path("Album"));
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->domain, "Tarnwell.MTP");
    EXPECT_EQ(clash->code, 1);
    EXPECT_EQ(clash->message, "Album already exists. Nothing was overwritten.");
    // Hidden entries are listed too, so a leftover temporary file or a second copy inside the
    // folder would show.
    EXPECT_EQ(QDir(target.path("Album")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"nested", "one.jpg"}));
}

}  // namespace
