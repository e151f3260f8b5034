/*
 * Checks how far a transfer is judged to have come by comparing source items with what exists on
 * disk at their destinations. The tests build a source tree in a temporary folder, create a
 * snapshot from source and destination URL pairs, then write to the destinations by hand and read
 * the fraction again. No transfer runs here: the snapshot stays const, and only the disk changes
 * between readings. Source files must therefore be written before the snapshot is built, and
 * destination files closed before the fraction is read.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/TestDir.h"
#include "fileops/TransferProgressSnapshot.h"

namespace {

// Returns void because ASSERT_TRUE can only be used in such a function. Each call truncates, so a
// second call sets a new size rather than appending, and the file is closed on return, which makes
// its full size visible to the next reading.
void writeBytes(const QString& path, qint64 count) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(count, 'x'));
}

QUrl at(const TestDir& dir, const QString& relative) { return QUrl::fromLocalFile(dir.path(relative)); }

TEST(TransferProgressSnapshot, WeighsFilesByBytesAndEverythingElseAsOne) {
    TestDir dir({"src/folder/", "dst/"});
    writeBytes(dir.path("src/folder/empty"), 0);
    writeBytes(dir.path("src/folder/big"), 1000);
    const TransferProgressSnapshot snapshot({{at(dir, "src/folder"), at(dir, "dst/folder")}});
    EXPECT_EQ(snapshot.items().size(), 3);
    // The folder weighs 1, the empty file 1 and the big file its 1000 bytes.
    EXPECT_EQ(snapshot.total(), 1002);
    EXPECT_EQ(snapshot.fraction(), 0.0) << "nothing has arrived";

    QDir().mkpath(dir.path("dst/folder"));
    writeBytes(dir.path("dst/folder/empty"), 0);
    writeBytes(dir.path("dst/folder/big"), 500);
    // The folder and the empty file give 1 each and the big file 500 so far. The plain ratio shows
    // that 0.99 is a ceiling, not a factor applied to every reading.
    EXPECT_DOUBLE_EQ(snapshot.fraction(), 502.0 / 1002.0);

    writeBytes(dir.path("dst/folder/big"), 1000);
    EXPECT_EQ(snapshot.fraction(), 0.99) << "complete is still not full";

    writeBytes(dir.path("dst/folder/big"), 5000);
    EXPECT_EQ(snapshot.fraction(), 0.99) << "a larger destination counts no more than its source";
}

// The byte counter of a copy and the snapshot measure the same way.
TEST(TransferProgressSnapshot, TheNativeWeightAgreesWithTheSnapshot) {
    TestDir dir({"src/a/b/", "src/a/one.txt", "src/two.txt"});
    writeBytes(dir.path("src/a/b/empty"), 0);
    ASSERT_TRUE(QFile::link(dir.path("src/a"), dir.path("src/a-link")));
    // Covers a tree with a link inside it, a plain file, a link to a folder and an empty file.
    for (const QString& item : QStringList{"src", "src/two.txt", "src/a-link", "src/a/b/empty"}) {
        const TransferProgressSnapshot snapshot({{at(dir, item), at(dir, "elsewhere")}});
        EXPECT_EQ(TransferProgressSnapshot::weightOf(QFile::encodeName(dir.path(item))), snapshot.total())
            << item.toStdString();
    }
    // A missing item weighs 0 here, while a snapshot with no items has a total of 1.
    EXPECT_EQ(TransferProgressSnapshot::weightOf("/no/such/item"), 0);
}

TEST(TransferProgressSnapshot, OneEmptyFile) {
    TestDir dir({"dst/"});
    writeBytes(dir.path("empty"), 0);
    const TransferProgressSnapshot snapshot({{at(dir, "empty"), at(dir, "dst/empty")}});
    EXPECT_EQ(snapshot.total(), 1);
    EXPECT_EQ(snapshot.fraction(), 0.0);
    // The arrival of the only item makes 1 of 1, which is reported as 0.99.
    writeBytes(dir.path("dst/empty"), 0);
    EXPECT_EQ(snapshot.fraction(), 0.99);
}

TEST(TransferProgressSnapshot, LinksCountAsOneAndAreNotWalked) {
    TestDir dir({"target/", "target/inside.txt", "dst/"});
    ASSERT_TRUE(QFile::link(dir.path("target"), dir.path("link")));
    const TransferProgressSnapshot snapshot({{at(dir, "link"), at(dir, "dst/link")}});
    // Following the link would list the folder and inside.txt instead of one item. This must be an
    // ASSERT, as the next lines read element 0.
    ASSERT_EQ(snapshot.items().size(), 1);
    EXPECT_EQ(snapshot.items()[0].weight, 1);
    EXPECT_FALSE(snapshot.items()[0].regular);
    // A link arriving at the destination counts, even one whose target is missing there.
    ASSERT_TRUE(QFile::link(dir.path("nowhere"), dir.path("dst/link")));
    EXPECT_EQ(snapshot.fraction(), 0.99);
}

TEST(TransferProgressSnapshot, UnreadableSourcesAreLeftOut) {
    TestDir dir({"dst/"});
    const TransferProgressSnapshot snapshot({{at(dir, "missing"), at(dir, "dst/missing")}});
    EXPECT_TRUE(snapshot.items().isEmpty());
    // With a total of 1 and no items, the fraction is 0 of 1 rather than 0 of 0.
    EXPECT_EQ(snapshot.total(), 1);
    EXPECT_EQ(snapshot.fraction(), 0.0);
}

TEST(TransferProgressSnapshot, HiddenItemsAndPackageInsidesAreWalked) {
    TestDir dir({"src/.hidden", "src/Thing.app/Contents/Info.plist", "dst/"});
    const TransferProgressSnapshot snapshot({{at(dir, "src"), at(dir, "dst/src")}});
    QStringList destinations;
    for (const auto& item : snapshot.items()) destinations.append(item.destination.toLocalFile());
    for (const char* expected : {"dst/src", "dst/src/.hidden", "dst/src/Thing.app", "dst/src/Thing.app/Contents",
                                    "dst/src/Thing.app/Contents/Info.plist"})
        EXPECT_TRUE(destinations.contains(dir.path(expected))) << expected;
    // Together with the five names found above, the count rules out duplicates and extra entries.
    EXPECT_EQ(destinations.size(), 5);
}

TEST(TransferProgressSnapshot, AStepwiseCopyRisesAndEndsBelowFull) {
    // A real tree copied item by item and byte block by byte block, sampled after every step.
    TestDir dir({"src/a/", "src/a/b/", "src/a/b/note.txt", "src/empty/", "dst/"});
    writeBytes(dir.path("src/a/big.bin"), 64 * 1024);
    writeBytes(dir.path("src/a/b/mid.bin"), 4096);
    // The second job lands under a name other than its source's, so its arrival is seen only if
    // the job's destination is used.
    const QList<QPair<QUrl, QUrl>> jobs = {{at(dir, "src/a"), at(dir, "dst/a")},
                                           {at(dir, "src/empty"), at(dir, "dst/empty (2)")}};
    const TransferProgressSnapshot snapshot(jobs);

    QList<double> samples{snapshot.fraction()};
    auto sample = [&] { samples.append(snapshot.fraction()); };
    QDir().mkpath(dir.path("dst/a"));
    sample();
    // Eight sizes, from 8192 to 65536 bytes, give samples 2 to 9.
    for (qint64 written = 8192; written <= 64 * 1024; written += 8192) {
        writeBytes(dir.path("dst/a/big.bin"), written);
        sample();
    }
    QDir().mkpath(dir.path("dst/a/b"));
    sample();
    writeBytes(dir.path("dst/a/b/mid.bin"), 4096);
    sample();
    QFile::copy(dir.path("src/a/b/note.txt"), dir.path("dst/a/b/note.txt"));
    sample();
    QDir().mkpath(dir.path("dst/empty (2)"));
    sample();

    EXPECT_EQ(samples.first(), 0.0);
    for (int i = 1; i < samples.size(); ++i) {
        // Equal neighbours are allowed because readings near the end can already sit at the 0.99
        // ceiling.
        EXPECT_GE(samples[i], samples[i - 1]) << "sample " << i;
        EXPECT_LT(samples[i], 1.0) << "sample " << i;
    }
    EXPECT_EQ(samples.last(), 0.99);
    // Sample 0 precedes the copy, sample 1 follows the folder, and samples 2 to 5 follow 8192,
    // 16384, 24576 and 32768 bytes. The other items, mainly the 4096 bytes of mid.bin, pull the
    // value slightly under one half.
    EXPECT_GT(samples[5], 0.4) << "half of the big file weighs about half";
    EXPECT_LT(samples[5], 0.6);
}

}  // namespace
