#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include "common/TestDir.h"
#include "explorer/ByteCount.h"
#include "explorer/FolderListing.h"

namespace {

QStringList names(const FolderListing& listing) {
    QStringList result;
    for (const Entry& entry : listing.entries) result.append(entry.name());
    result.sort();
    return result;
}

const Entry* find(const FolderListing& listing, const QString& name) {
    for (const Entry& entry : listing.entries)
        if (entry.name() == name) return &entry;
    return nullptr;
}

TEST(FolderListing, ReadsOneLevelWithFactsOfEachItem) {
    TestDir dir({"notes.txt", "photo.png", "sub/", "sub/deep.txt", "app.app/", "Makefile"});
    QFile::resize(dir.path("notes.txt"), 1234);
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1709845500);
    {
        QFile file(dir.path("notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(stamp, QFileDevice::FileModificationTime);
    }
    ASSERT_EQ(symlink("sub", QFile::encodeName(dir.path("link")).constData()), 0);
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(dir.path("dangling")).constData()), 0);

    const FolderListing listing = readFolder(dir.path(), false, {});
    ASSERT_FALSE(listing.error);
    EXPECT_EQ(names(listing), QStringList({"Makefile", "app.app", "dangling", "link", "notes.txt", "photo.png", "sub"}));

    const Entry* notes = find(listing, "notes.txt");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->size, 1234);
    EXPECT_FALSE(notes->directory);
    ASSERT_TRUE(notes->modified);
    EXPECT_EQ(notes->modified->toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    EXPECT_EQ(notes->url, QUrl::fromLocalFile(dir.path("notes.txt")));
    EXPECT_FALSE(notes->added) << "Linux keeps no date added";

    const Entry* sub = find(listing, "sub");
    EXPECT_TRUE(sub->directory);
    EXPECT_EQ(sub->kind, "File folder");
    EXPECT_EQ(sub->size, 0);
    EXPECT_TRUE(find(listing, "link")->directory) << "a link to a folder lists as a folder";
    EXPECT_FALSE(find(listing, "dangling")->directory);
    EXPECT_TRUE(find(listing, "app.app")->package);
    EXPECT_NE(find(listing, "app.app")->kind, "File folder");
    EXPECT_EQ(find(listing, "photo.png")->kind, "PNG image");
}

TEST(FolderListing, HidesDotNamesUnlessAskedAndFiltersIgnoringCase) {
    TestDir dir({".hidden", "report.txt", "Prep", "other.md", ".config/"});
    EXPECT_EQ(names(readFolder(dir.path(), false, {})), QStringList({"Prep", "other.md", "report.txt"}));
    EXPECT_EQ(names(readFolder(dir.path(), true, {})),
              QStringList({".config", ".hidden", "Prep", "other.md", "report.txt"}));
    EXPECT_EQ(names(readFolder(dir.path(), false, "REP")), QStringList({"Prep", "report.txt"}));
    EXPECT_EQ(names(readFolder(dir.path(), false, ".TXT")), QStringList({"report.txt"})) << "the extension counts";
    EXPECT_TRUE(readFolder(dir.path(), false, "zzz").entries.isEmpty());
}

TEST(FolderListing, ReportsAFolderThatCannotBeRead) {
    TestDir dir({"file.txt"});
    struct Case {
        QString path;
        int code;
    };
    for (const Case& c : {Case{dir.path("missing"), ENOENT}, Case{dir.path("file.txt"), ENOTDIR}}) {
        const FolderListing listing = readFolder(c.path, false, {});
        ASSERT_TRUE(listing.error) << c.path.toStdString();
        EXPECT_EQ(listing.error->code, c.code) << c.path.toStdString();
        EXPECT_FALSE(listing.error->message.isEmpty());
        EXPECT_TRUE(listing.entries.isEmpty());
    }
}

TEST(ByteCount, FormatsAsTheFileListShowsSizes) {
    struct Case {
        qint64 bytes;
        const char* expected;
    };
    const Case cases[] = {
        {0, "Zero KB"},          {1, "1 byte"},          {999, "999 bytes"},        {1000, "1 KB"},
        {1499, "1 KB"},          {1500, "2 KB"},         {999499, "999 KB"},        {999500, "1 MB"},
        {1234567, "1.2 MB"},     {1000000, "1 MB"},      {1500000000, "1.5 GB"},    {1234567890, "1.23 GB"},
        {2000000000000, "2 TB"}, {std::numeric_limits<qint64>::max(), "9.22 EB"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatByteCount(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
}

}  // namespace
