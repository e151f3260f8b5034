// What the phone browser writes about items, and the order it lists them in: plain functions,
// no phone and no window.
#include "phone/PhoneSortOrder.h"
#include "phone/PhoneTexts.h"

#include "common/QtPrinters.h"
#include "explorer/Explorer.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// Reduces items to their names, so a wrong order fails with two readable lists.
QStringList names(const QList<PhoneItem>& items) {
    QStringList list;
    for (const PhoneItem& item : items) list << item.name;
    return list;
}

// The defaults suit tests that ignore size and time. Leaving out `modified` gives nullopt, "the
// phone told no time", which the sort tests rely on; a 0 passed in is a separate case that the
// cell test covers.
PhoneItem file(quint32 id, const QString& name, quint64 size = 10, std::optional<double> modified = std::nullopt) {
    return PhoneItem(id, 65537, name, false, size, modified);
}

// Size 0 and no modified time, so folders built here tie with or fall below the files when those
// keys sort.
PhoneItem folder(quint32 id, const QString& name) { return PhoneItem(id, 65537, name, true, 0); }

const QString dash = QString::fromUtf8("\u2014");

}  // namespace

// Checks each column key against one item that has the value and, where it matters, one that lacks
// it. The expected dates go through Explorer::formatDate as well, so the test does not depend on
// how a date is written.
TEST(PhoneCellTexts, ShowWhatThePhoneReportedAndADashForTheRest) {
    // The storage does carry a size, so its empty size cell shows that the number is held back for
    // a folder, not that it was missing.
    const PhoneItem storage(phoneRootId, 65537, "Internal", true, 128ull << 30);
    PhoneItem photo = file(7, "a.jpg", 2500, 1700000000);
    photo.width = 4000;
    photo.height = 3000;
    photo.created = "20240131T235959.5Z";
    // Only one of the two dimensions is usable here, and the cell then shows a dash. The details
    // block differs: it still prints the pair.
    PhoneItem flat = file(8, "b.jpg", 0, 0);
    flat.width = 640;
    flat.height = 0;
    // ~0ull is 2^64 - 1. Held to 2^63 - 1, about 9.22 * 10^18 bytes, it reads 9.22 EB; a plain
    // cast to signed would give -1.
    const PhoneItem huge = file(9, "disk.img", ~0ull);
    struct Case {
        PhoneItem item;
        QString key;
        QString expected;
    };
    const Case cases[] = {
        {storage, "name", "Internal"},
        {storage, "size", ""},
        {storage, "kind", "Folder"},
        {storage, "modified", dash},
        {storage, "created", dash},
        {storage, "dimensions", dash},
        {photo, "size", "3 KB"},
        {photo, "kind", "JPEG image"},
        {photo, "modified", Explorer::formatDate(QDateTime::fromSecsSinceEpoch(1700000000))},
        {photo, "created", Explorer::formatDate(QDateTime::fromString("2024-01-31T23:59:59.500Z", Qt::ISODateWithMs))},
        {photo, "dimensions", QString::fromUtf8("4000 \u00D7 3000")},
        {flat, "modified", dash},  // 0 is no time
        {flat, "dimensions", dash},
        {file(10, "notes"), "kind", "File"},
        {huge, "size", "9.22 EB"},  // held to the largest signed size, never negative
        {photo, "unknown", dash},
    };
    for (const Case& c : cases)
        EXPECT_EQ(phoneCellText(c.item, c.key), c.expected) << c.item.name.toStdString() << " / " << c.key.toStdString();
}

TEST(PhoneDetailsBlock, ListsEveryLineAndSaysWhatThePhoneDidNotTell) {
    // Parents run from the storage inwards and become the path line after "Android USB". The
    // item's own name is not part of that line.
    const QList<PhoneItem> parents = {PhoneItem(phoneRootId, 65537, "Internal", true, 0), folder(3, "DCIM")};
    PhoneItem photo = file(7, "a.jpg", 2500, 1700000000);
    photo.width = 640;  // no height: the details still show the width
    EXPECT_EQ(phoneDetailsBlock(photo, parents),
              QStringList({"a.jpg", "", "JPEG image", "Android USB/Internal/DCIM", "", "Size: 3 KB",
                           "Modified: " + Explorer::formatDate(QDateTime::fromSecsSinceEpoch(1700000000)),
                           "Created: Unavailable from phone", QString::fromUtf8("Dimensions: 640 \u00D7 0")})
                  .join('\n'));
    // With no parents the path line is "Android USB" alone. The size of 1000 is not printed,
    // because a folder's size line gets a dash, while the other missing values are spelled out.
    const PhoneItem storage(phoneRootId, 65537, "Internal", true, 1000);
    EXPECT_EQ(phoneDetailsBlock(storage, {}),
              QStringList({"Internal", "", "Folder", "Android USB", "", QString("Size: ") + dash,
                           "Modified: Unavailable from phone", "Created: Unavailable from phone",
                           "Dimensions: Unavailable from phone"})
                  .join('\n'));
}

TEST(PhoneAddressNames, SplitAtSlashesAndDropTheRootName) {
    struct Case {
        QString text;
        QStringList expected;
    };
    // Empty parts vanish, so "//Android USB///Internal/DCIM/" leaves three names, and the first is
    // then dropped as the root. The root's name goes only from the front: in "Internal/Android
    // USB" it stays. A whole address gets no special treatment and is split at its slashes like
    // other text.
    const Case cases[] = {
        {"", {}},
        {"/", {}},
        {"Android USB", {}},
        {"//Android USB///Internal/DCIM/", {"Internal", "DCIM"}},
        {"Internal/DCIM", {"Internal", "DCIM"}},
        {"android usb/DCIM", {"android usb", "DCIM"}},  // the root's name only as written
        {"Internal/Android USB", {"Internal", "Android USB"}},
        {"android://phone/X?location=bad", {"android:", "phone", "X?location=bad"}},
    };
    for (const Case& c : cases) EXPECT_EQ(phoneAddressNames(c.text), c.expected) << c.text.toStdString();
}

// Folders m and Z come before the files although "a9" sorts ahead of both. Case is ignored, or "Z"
// would precede "m", and 9 < 10 is compared as a number, or "a10" would precede "a9".
TEST(PhoneOrder, ListingPutsFoldersFirstAndReadsNumbersInNames) {
    QList<PhoneItem> items = {file(1, "b"), file(2, "a10"), folder(3, "Z"), file(4, "a9"), folder(5, "m")};
    sortPhoneListing(items);
    EXPECT_EQ(names(items), QStringList({"m", "Z", "a9", "a10", "b"}));
}

TEST(PhoneOrder, FollowsTheWindowsKeyDirectionAndGrouping) {
    // The values are chosen to make ties: Alpha and beta share size 5, beta and Zulu have no time,
    // and each file kind occurs twice. Every tie falls back to the name, so the expected lists
    // also pin down the second key.
    const QList<PhoneItem> items = {folder(1, "Zulu"), file(2, "Alpha.txt", 5, 100), file(3, "beta.txt", 5),
                                    file(4, "gamma.jpg", 9, 50), file(5, "delta.jpg", 1, 200)};
    struct Case {
        SortOptions options;
        QStringList expected;
    };
    const Case cases[] = {
        // Folders are not put first by name.
        {{"name", true, false}, {"Alpha.txt", "beta.txt", "delta.jpg", "gamma.jpg", "Zulu"}},
        // Larger first; equal sizes by name, reversed along with the key.
        {{"size", false, false}, {"gamma.jpg", "beta.txt", "Alpha.txt", "delta.jpg", "Zulu"}},
        // Groups in ascending kind order either way; names reversed within them.
        {{"name", false, true}, {"Zulu", "gamma.jpg", "delta.jpg", "beta.txt", "Alpha.txt"}},
        // No time counts as the distant past: first ascending, last descending.
        {{"modified", true, false}, {"beta.txt", "Zulu", "gamma.jpg", "Alpha.txt", "delta.jpg"}},
        {{"modified", false, false}, {"delta.jpg", "Alpha.txt", "gamma.jpg", "Zulu", "beta.txt"}},
        {{"kind", true, false}, {"Zulu", "delta.jpg", "gamma.jpg", "Alpha.txt", "beta.txt"}},
    };
    for (const Case& c : cases) {
        // Each case sorts a fresh copy, so no result depends on the order the case before it left.
        QList<PhoneItem> sorted = items;
        sortPhoneItems(sorted, c.options);
        EXPECT_EQ(names(sorted), c.expected) << c.options.key.toStdString() << (c.options.ascending ? " up" : " down")
                                             << (c.options.groupByType ? " grouped" : "");
    }
}

// Read as signed, 2^63 and 2^64 - 1 would be negative and come before 1. Held to the signed
// maximum they would tie, and the name would put "big" first. Only an unsigned comparison gives
// the order expected here.
TEST(PhoneOrder, SizesBeyondTheSignedRangeStillCompare) {
    QList<PhoneItem> items = {file(1, "big", ~0ull), file(2, "bigger-than-signed", 1ull << 63), file(3, "small", 1)};
    sortPhoneItems(items, {"size", true, false});
    EXPECT_EQ(names(items), QStringList({"small", "bigger-than-signed", "big"}));
}
