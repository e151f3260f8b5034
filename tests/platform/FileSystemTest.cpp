/*
 * Checks how file times, folder paths and the temporary folder are worked out when the input is
 * odd. The time and path tests feed fixed tables through the functions and touch no disk items of
 * their own. The temporary folder test makes real items, then changes the process-wide TMPDIR for
 * each case and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "common/TestDir.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

namespace {

TEST(FileFactsTest, TimesOutOfRangeOrZeroBirthCountAsMissing) {
    struct Case {
        qint64 modifiedSeconds;
        qint64 birthSeconds;
        bool modified;
        bool created;
    };
    const Case cases[] = {
        {1700000000, 1600000000, true, true},
        {-86400, 1, true, true},                      // before 1970 is a real date
        {94670856000000000, 0, false, false},         // year 3,000,000,000; birth answered as zero
        {-94670856000000000, 0, false, false},
        {253402300799, 253402300800, true, false},    // the last second of 9999, then past it
    };
    for (const Case& c : cases) {
        struct statx info {};
        // Both times are flagged as reported in each case, so a missing result comes from the
        // value itself: a birth of 0 is dropped although its mask bit is set.
        info.stx_mask = STATX_TYPE | STATX_MTIME | STATX_BTIME;
        info.stx_mode = S_IFREG | 0644;
        info.stx_mtime.tv_sec = c.modifiedSeconds;
        info.stx_btime.tv_sec = c.birthSeconds;
        const FileFacts facts = factsFrom(info);
        EXPECT_EQ(facts.modified.has_value(), c.modified) << c.modifiedSeconds;
        EXPECT_EQ(facts.created.has_value(), c.created) << c.birthSeconds;
        if (facts.modified) EXPECT_EQ(facts.modified->toSecsSinceEpoch(), c.modifiedSeconds);
    }
    // The reverse of the cases above: a plausible birth value without STATX_BTIME, so the mask
    // alone must rule it out.
    struct statx noBirth {};
    noBirth.stx_mask = STATX_TYPE | STATX_MTIME;
    noBirth.stx_btime.tv_sec = 1600000000;
    EXPECT_FALSE(factsFrom(noBirth).created.has_value()) << "a birth time the file system did not report";
}

TEST(FileSystemPathsTest, StandardizedFolders) {
    struct Case {
        QByteArray path;
        QByteArray standardized;
    };
    const Case cases[] = {
        {"/", "/"},
        {"/..", "/"},
        {"/../../tmp/./x/", "/tmp/x"},
        {"//tmp//x/..", "/tmp"},
        {"/tmp/\xff/../\xfe", "/tmp/\xfe"},
        {"/a/b/../../..", "/"},
        // Names that only begin with dots are names, kept as they are.
        {"/a/.hidden/..b/c.", "/a/.hidden/..b/c."},
        {"/a/.hidden/.", "/a/.hidden"},
        {"relative/x", "relative/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standardizedNativePath(c.path), c.standardized) << c.path.constData();
        // The same cases go through a URL and back, so bytes that are not UTF-8, such as \xff,
        // must survive the round trip.
        EXPECT_EQ(nativePath(standardizedFolder(urlFromNativePath(c.path))), c.standardized) << c.path.constData();
    }
    EXPECT_EQ(standardizedPath(QStringLiteral("/..")), QStringLiteral("/"));
    // The first ".." cancels "a"; the second has nothing left to cancel and no root to stop at, so
    // it stays.
    EXPECT_EQ(standardizedPath(QStringLiteral("a/../..")), QStringLiteral(".."));
}

// Work folders and fixtures are made inside it: an unusable TMPDIR must never turn into "", which
// would put them in the root folder.
TEST(FileSystemPathsTest, TheTemporaryFolderIsAlwaysAnExistingFolder) {
    TestDir dir({"folder/", "file"});
    const QByteArray odd = QFile::encodeName(dir.path()) + "/\xff";
    // The folder must really exist, so that falling back to /tmp is due to its name and not to its
    // absence.
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    struct Case {
        std::optional<QByteArray> variable;
        QString expected;
    };
    const Case cases[] = {
        {QFile::encodeName(dir.path("folder")), QDir(dir.path("folder")).canonicalPath()},
        {QFile::encodeName(dir.path("missing")), "/tmp"},
        {QFile::encodeName(dir.path("file")), "/tmp"},
        {odd, "/tmp"},  // not text, so no QString can name it
        {QByteArray(""), "/tmp"},
        {std::nullopt, "/tmp"},
    };
    const QByteArray saved = qgetenv("TMPDIR");
    // The checks do not end the test on failure, so the restore below the loop is still reached.
    for (const Case& c : cases) {
        if (c.variable) qputenv("TMPDIR", *c.variable);
        else qunsetenv("TMPDIR");
        EXPECT_EQ(fm.temporaryDirectory().toStdString(), c.expected.toStdString()) << c.variable.value_or("(unset)").constData();
    }
    if (saved.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", saved);
}

}  // namespace
