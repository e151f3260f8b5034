/*
 * Checks the facts read about an item on disk and the texts the properties rows make of them.
 * PropertiesFileFacts::read runs on real files, a link and a missing path, while PropertiesTexts
 * is mostly given facts and summaries filled in by hand. The two meet in the missing item, whose
 * facts go straight on to the text functions. What could not be read shows up as an empty optional
 * or as the word "Unavailable", and both forms are tested.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TestDir.h"
#include "explorer/ByteCount.h"
#include "panels/PropertiesFacts.h"
#include "panels/PropertiesTexts.h"
#include "platform/NativePath.h"

namespace {

QUrl url(const TestDir& dir, const QString& relative) { return QUrl::fromLocalFile(dir.path(relative)); }

TEST(PropertiesFacts, DescribeTheItemItself) {
    TestDir dir({"notes.txt", "folder/", "data.zzqq", ".secret"});
    // symlink stores the text as given without looking for the target, which makes it easy to have
    // a dangling link with a relative target.
    ASSERT_EQ(symlink("../elsewhere/folder", QFile::encodeName(dir.path("link")).constData()), 0);
    // Octal 04755 is the set-user-id bit on top of 0755; without that bit the text expected below
    // is 755.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path("notes.txt")).constData(), 04755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(dir.path("data.zzqq")).constData(), 0600), 0);
    // This process creates the files, so their owner must be the user it runs as.
    const QString me = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);

    const PropertiesFileFacts file = PropertiesFileFacts::read(url(dir, "notes.txt"));
    EXPECT_FALSE(file.error);
    EXPECT_FALSE(file.isDirectory);
    EXPECT_FALSE(file.isSymbolicLink);
    EXPECT_NE(file.kind, "File") << "a known extension has its type's description";
    EXPECT_EQ(file.permissions, "755") << "set-user-id never shows";
    EXPECT_EQ(file.owner, me);
    EXPECT_NE(file.group, "Unavailable");
    EXPECT_TRUE(file.modified && file.accessed);
    // Compared with true rather than tested as a condition: an optional holding false would pass
    // as a condition, since that asks only whether there is a value.
    EXPECT_EQ(file.readable, true);
    EXPECT_EQ(file.writable, true);
    EXPECT_EQ(file.hidden, false);
    EXPECT_FALSE(file.linkTarget);

    // The counterpart of notes.txt: an extension without a known type falls back to the plain
    // "File".
    const PropertiesFileFacts plain = PropertiesFileFacts::read(url(dir, "data.zzqq"));
    EXPECT_EQ(plain.kind, "File");
    EXPECT_EQ(plain.permissions, "600");

    const PropertiesFileFacts folder = PropertiesFileFacts::read(url(dir, "folder"));
    EXPECT_TRUE(folder.isDirectory);
    EXPECT_EQ(folder.kind, "Folder");

    // A link to a folder is a link: its stored text, relative as it is, and not a folder.
    const PropertiesFileFacts link = PropertiesFileFacts::read(url(dir, "link"));
    EXPECT_TRUE(link.isSymbolicLink);
    EXPECT_FALSE(link.isDirectory);
    EXPECT_EQ(link.kind, "Symbolic link");
    EXPECT_EQ(link.linkTarget, "../elsewhere/folder");
    EXPECT_FALSE(link.error) << "a dangling link is still read";

    EXPECT_EQ(PropertiesFileFacts::read(url(dir, ".secret")).hidden, true);
}

TEST(PropertiesFacts, AVanishedItemLeavesOnlyTheError) {
    TestDir dir;
    const PropertiesFileFacts gone = PropertiesFileFacts::read(url(dir, "gone.txt"));
    // An ASSERT, because the next line dereferences the error.
    ASSERT_TRUE(gone.error);
    EXPECT_FALSE(gone.error->isEmpty());
    for (const QString& text : {gone.kind, gone.owner, gone.group, gone.permissions}) EXPECT_EQ(text, "Unavailable");
    EXPECT_FALSE(gone.isDirectory || gone.isSymbolicLink);
    // readable and writable must hold no value at all. A stored false would fail here too, as a
    // missing item is unknown and not merely unreadable.
    EXPECT_FALSE(gone.created || gone.modified || gone.accessed || gone.readable || gone.writable || gone.locked ||
                 gone.hidden || gone.linkTarget);
    EXPECT_EQ(PropertiesTexts::attributes(gone), "Unavailable");
    // The application on offer is ignored when the item itself could not be read.
    EXPECT_EQ(PropertiesTexts::opensWith({gone}, QString("Editor")), "Unavailable");
}

TEST(PropertiesFacts, NamesThatAreNotUtf8AreReadByTheirBytes) {
    TestDir dir;
    // A lone byte E9 followed by a dot is not valid UTF-8, so the path is put together as bytes; a
    // QString could not carry it through unchanged.
    const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xE9.txt";
    // The umask applies to this mode. The 644 expected below holds as long as the umask clears
    // none of these bits, as with the usual 022.
    const int made = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(made, 0);
    ASSERT_EQ(::write(made, "four", 4), 4);
    ::close(made);
    const PropertiesFileFacts facts = PropertiesFileFacts::read(urlFromNativePath(name));
    EXPECT_FALSE(facts.error);
    EXPECT_EQ(facts.permissions, "644");
}

TEST(PropertiesTexts, ByteCountsShowTheExactFigureWhereTheShortFormRounds) {
    struct Case {
        qint64 bytes;
        const char* expected;
    };
    // Units step by 1,000, not 1,024, and below that the count is already exact and stands alone.
    // Kilobytes have no decimals, so 1,500 rounds to 2 KB, while megabytes keep one and 1,234,567
    // gives 1.2 MB.
    const Case cases[] = {
        {0, "0 bytes"},   {1, "1 byte"},   {2, "2 bytes"},   {999, "999 bytes"},
        {1000, "1 KB (1,000 bytes)"}, {1500, "2 KB (1,500 bytes)"}, {1234567, "1.2 MB (1,234,567 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatByteCountWithExact(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST(PropertiesTexts, SizeRowsAndStatusFollowWhatCouldBeRead) {
    struct Case {
        // Filled by position below. Going by the expected texts, the first six values are bytes,
        // allocated bytes, files, subfolders, items that could not be read and items whose
        // allocation is unknown.
        PropertiesSizeSummary summary;
        bool finished;
        const char* size;
        const char* allocated;
        const char* contains;
        const char* status;
    };
    // In the unfinished scan, 2 files and 1 subfolder make the 3 items checked. One unread item
    // turns both sizes into "At least", whereas a missing allocation leaves the size exact and
    // makes only the allocated figure a lower bound.
    const Case cases[] = {
        {{1, 4096, 1, 0, 0, 0, false}, true, "1 byte", "4 KB (4,096 bytes)", "1 file, 0 subfolders", "Properties are read-only"},
        {{1500, 8192, 2, 1, 0, 0, false}, false, "2 KB (1,500 bytes)", "8 KB (8,192 bytes)", "2 files, 1 subfolder",
         "Calculating… 3 items checked"},
        {{10, 0, 3, 2, 1, 0, false}, true, "At least 10 bytes", "At least 0 bytes", "3 files, 2 subfolders",
         "Partial size · 1 item could not be read"},
        {{10, 0, 1234, 0, 0, 1, false}, true, "10 bytes", "At least 0 bytes", "1,234 files, 0 subfolders",
         "Disk allocation unavailable for 1 item"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertiesTexts::size(c.summary), QString::fromUtf8(c.size));
        EXPECT_EQ(PropertiesTexts::allocated(c.summary), QString::fromUtf8(c.allocated));
        EXPECT_EQ(PropertiesTexts::contains(c.summary), QString::fromUtf8(c.contains));
        EXPECT_EQ(PropertiesTexts::scanStatus(c.summary, c.finished), QString::fromUtf8(c.status));
    }
}

TEST(PropertiesTexts, FactRows) {
    PropertiesFileFacts facts;
    struct AccessCase {
        std::optional<bool> readable, writable;
        const char* expected;
    };
    // Each pair of known answers has its own text, and one unknown half is enough for
    // "Unavailable".
    for (const AccessCase& c : {AccessCase{true, true, "Read and write"}, AccessCase{true, false, "Read-only"},
                                AccessCase{false, true, "Write-only"}, AccessCase{false, false, "No read or write access"},
                                AccessCase{true, std::nullopt, "Unavailable"}}) {
        facts.readable = c.readable;
        facts.writable = c.writable;
        EXPECT_EQ(PropertiesTexts::access(facts), c.expected);
    }

    // facts still holds the last case of the loop, readable and with writable unknown; neither
    // counts as an attribute.
    EXPECT_EQ(PropertiesTexts::attributes(facts), "None");
    facts.locked = true;
    facts.hidden = true;
    facts.isSymbolicLink = true;
    EXPECT_EQ(PropertiesTexts::attributes(facts), "Locked, Hidden, Symbolic link");

    EXPECT_EQ(PropertiesTexts::permissions(facts), "Unavailable");
    facts.permissions = "755";
    EXPECT_EQ(PropertiesTexts::permissions(facts), "755 (POSIX)");
    EXPECT_EQ(PropertiesTexts::linkTarget(facts), "Not a symbolic link");
    facts.linkTarget = "../x";
    EXPECT_EQ(PropertiesTexts::linkTarget(facts), "../x");

    EXPECT_EQ(PropertiesTexts::shared({"a", "a"}), "a");
    EXPECT_EQ(PropertiesTexts::shared({"a", "b"}), "Multiple values");
    // An empty list has no value to share, so it reads like a list of differing ones.
    EXPECT_EQ(PropertiesTexts::shared({}), "Multiple values");
    EXPECT_EQ(PropertiesTexts::location(QUrl::fromLocalFile("/home/me/a.txt")), "/home/me");
    EXPECT_EQ(PropertiesTexts::location(QUrl::fromLocalFile("/home")), "/");
    // The root has no parent folder and is given as its own location.
    EXPECT_EQ(PropertiesTexts::location(QUrl::fromLocalFile("/")), "/");
}

TEST(PropertiesTexts, OpensWith) {
    PropertiesFileFacts file, folder;
    folder.isDirectory = true;
    struct Case {
        QList<PropertiesFileFacts> facts;
        std::optional<QString> application;
        const char* expected;
    };
    // The application matters only for a single file. Folders alone are "Not applicable" whatever
    // their number, and two files count as several types even when their facts are the same.
    const Case cases[] = {
        {{file}, QString("Text Editor"), "Text Editor"},
        {{file}, std::nullopt, "No default application"},
        {{folder}, QString("Files"), "Not applicable to folders"},
        {{folder, folder}, std::nullopt, "Not applicable to folders"},
        {{file, file}, QString("Text Editor"), "Multiple file types"},
        {{file, folder}, std::nullopt, "Multiple file types"},
    };
    for (const Case& c : cases) EXPECT_EQ(PropertiesTexts::opensWith(c.facts, c.application), c.expected);
}

TEST(PropertiesTexts, DatesInTheMediumStyleOfTheLocale) {
    // setDefault changes the locale of the whole process, so the previous default is kept and put
    // back at the end. The checks between are EXPECTs, which do not leave the test before that.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime when(QDate(2024, 1, 5), QTime(15, 4, 5));
    EXPECT_EQ(PropertiesTexts::date(when), "Jan 5, 2024, 3:04:05 PM");
    EXPECT_EQ(PropertiesTexts::date(std::nullopt), "Unavailable");
    // The same moment must now follow German order and the 24-hour clock, which shows that date
    // goes by the default locale at the time of the call.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(PropertiesTexts::date(when), "5. Jan. 2024, 15:04:05");
    QLocale::setDefault(saved);
}

TEST(PropertiesTexts, TitlesAndNames) {
    const QUrl a = QUrl::fromLocalFile("/home/me/a.txt");
    EXPECT_EQ(PropertiesTexts::windowTitle({a}), "a.txt Properties");
    // The path "/" has no file name to show, so a fixed name takes its place.
    EXPECT_EQ(PropertiesTexts::windowTitle({QUrl::fromLocalFile("/")}), "File System Properties");
    EXPECT_EQ(PropertiesTexts::headerName({QUrl::fromLocalFile("/")}), "File System");
    // Items are counted without removing duplicates: the same address three times makes 3.
    EXPECT_EQ(PropertiesTexts::windowTitle({a, a, a}), "3 Items Properties");
    EXPECT_EQ(PropertiesTexts::headerName({a, a, a}), "3 items selected");
    // An empty list is worded like several items, with 0 as its count.
    EXPECT_EQ(PropertiesTexts::windowTitle({}), "0 Items Properties");
    EXPECT_EQ(PropertiesTexts::headerName({}), "0 items selected");
    EXPECT_EQ(PropertiesTexts::pathLines({a, QUrl::fromLocalFile("/b")}), "/home/me/a.txt\n/b");
}

}  // namespace
