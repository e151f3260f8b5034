/*
 * Lists real temporary folders and checks the rows, errors and window texts that come of them.
 * readFolder gives a whole folder as entries with an optional error, readItems does so for given
 * names, and takePreparedListing hands out a listing begun earlier by prepareListing. Results are
 * often compared as sorted names or as texts built from each entry's facts. The folder that can be
 * read but not searched has to be examined without root's rights, so one test forks a child for it
 * and another gives up the rights around single calls. The last tests turn to byte counts and to
 * names whose stored bytes differ from what is shown or typed.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QThread>

#include <atomic>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QTemporaryDir>
#include <memory>

#include "common/AsNobody.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/ByteCount.h"
#include "explorer/Explorer.h"
#include "explorer/FolderListing.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"
#include "platform/FolderWatcher.h"
#include "platform/NameSearch.h"
#include "platform/NativePath.h"
#include "platform/TypeInfo.h"

namespace {

// Sorted so that a comparison doesn't depend on the order the directory gives. The sort is by
// character code, which puts "Makefile" before "app.app" in the expected lists.
QStringList names(const FolderListing& listing) {
    QStringList result;
    for (const Entry& entry : listing.entries) result.append(entry.name());
    result.sort();
    return result;
}

// The pointer leads into the listing's own entries, so it holds while that listing lives and its
// list is unchanged. It is null when no row has the name.
const Entry* find(const FolderListing& listing, const QString& name) {
    for (const Entry& entry : listing.entries)
        if (entry.name() == name) return &entry;
    return nullptr;
}

TEST(FolderListing, ReadsOneLevelWithFactsOfEachItem) {
    TestDir dir({"notes.txt", "photo.png", "sub/", "sub/deep.txt", "app.app/", "Makefile"});
    // The size is set before the date, because resizing a file updates its modification time and
    // would replace the stamp.
    QFile::resize(dir.path("notes.txt"), 1234);
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1709845500);
    {
        // setFileTime works on an open file, and the block closes it again before the folder is
        // listed.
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
    EXPECT_EQ(sub->kind, "Folder");
    EXPECT_EQ(sub->size, 0);
    EXPECT_TRUE(find(listing, "link")->directory) << "a link to a folder lists as a folder";
    EXPECT_FALSE(find(listing, "dangling")->directory);
    // ... and both are known as links, as is a link made into a row on its own (a search result).
    EXPECT_TRUE(find(listing, "link")->symlink);
    EXPECT_TRUE(find(listing, "dangling")->symlink);
    EXPECT_FALSE(sub->symlink);
    EXPECT_FALSE(notes->symlink);
    // Built from the URL alone, the entry must look at the link itself and not merely at what it
    // leads to; otherwise it would be indistinguishable from the folder "sub".
    EXPECT_TRUE(Entry(QUrl::fromLocalFile(dir.path("link"))).symlink);
    EXPECT_FALSE(Entry(QUrl::fromLocalFile(dir.path("sub"))).symlink);
    EXPECT_TRUE(find(listing, "app.app")->package);
    EXPECT_NE(find(listing, "app.app")->kind, "Folder");
    EXPECT_EQ(find(listing, "photo.png")->kind, "PNG image");
}

// A large folder is stat'ed in parts on several threads: every row still carries its own
// item's facts, in the order the directory gives the names.
TEST(FolderListing, ALargeFolderKeepsTheDirectoryOrderAndEachItemsFacts) {
    TestDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    // Each item's number is also its expected size, its type and its place among the folders, so
    // facts attached to the wrong row show up. Item 300 is a folder named "item 300.png", item 301
    // a text file of 301 bytes, and item 303 a PNG of 303 bytes.
    for (int i = 0; i < 3000; ++i) {
        const QByteArray path = base + "/item " + QByteArray::number(i) + (i % 3 ? ".txt" : ".png");
        if (i % 100 == 0) {
            ASSERT_EQ(::mkdir(path.constData(), 0755), 0);
            continue;
        }
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Gives the file its length without writing any data, which keeps 3000 items cheap to
        // make.
        ASSERT_EQ(::ftruncate(fd, i), 0);
        ::close(fd);
    }
    // The reference order comes from a separate pass over the unchanged directory. Names with a
    // leading dot are passed over, which drops "." and ".." as well, since the listing below is
    // asked to leave hidden items out.
    QList<QByteArray> directoryOrder;
    if (DIR* stream = ::opendir(base.constData())) {
        while (const dirent* item = ::readdir(stream))
            if (item->d_name[0] != '.') directoryOrder.append(item->d_name);
        ::closedir(stream);
    }

    const FolderListing listing = readFolder(urlFromNativePath(base), false, {});
    ASSERT_FALSE(listing.error);
    ASSERT_EQ(listing.entries.size(), directoryOrder.size());
    for (qsizetype row = 0; row < listing.entries.size(); ++row) {
        const Entry& entry = listing.entries[row];
        const QByteArray name = nativeName(entry.url);
        ASSERT_EQ(name, directoryOrder[row]) << "row " << row;
        // "item " takes five characters, so in "item 42.png" the dot is at 7 and the two
        // characters from position 5 give 42.
        const int number = name.mid(5, name.indexOf('.') - 5).toInt();
        EXPECT_EQ(entry.directory, number % 100 == 0) << name.constData();
        EXPECT_EQ(entry.size, entry.directory ? 0 : number) << name.constData();
        // The expected kind comes from a sample name with the same ending, so the check holds
        // whatever the type is called on this system. A folder stays "Folder" even when its name
        // ends in ".png".
        EXPECT_EQ(entry.kind, entry.directory ? "Folder" : TypeInfo::kindForFile(number % 3 ? "a.txt" : "a.png"))
            << name.constData();
    }
}

TEST(FolderListing, HidesDotNamesUnlessAskedAndFiltersIgnoringCase) {
    TestDir dir({".hidden", "report.txt", "Prep", "other.md", ".config/"});
    EXPECT_EQ(names(readFolder(dir.path(), false, {})), QStringList({"Prep", "other.md", "report.txt"}));
    EXPECT_EQ(names(readFolder(dir.path(), true, {})),
              QStringList({".config", ".hidden", "Prep", "other.md", "report.txt"}));
    // The filter may match anywhere in the name: "REP" is found at the start of "report.txt" and
    // at the end of "Prep".
    EXPECT_EQ(names(readFolder(dir.path(), false, "REP")), QStringList({"Prep", "report.txt"}));
    EXPECT_EQ(names(readFolder(dir.path(), false, ".TXT")), QStringList({"report.txt"})) << "the extension counts";
    EXPECT_TRUE(readFolder(dir.path(), false, "zzz").entries.isEmpty());
}

// Items read again by name are rows as a listing of the whole folder makes them; names a listing
// leaves out, and items no longer there, give none.
TEST(FolderListing, ItemsReadByNameAreTheRowsOfAListing) {
    TestDir dir({"notes.txt", "sub/", ".hidden", "other.md"});
    QFile::resize(dir.path("notes.txt"), 1234);
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::symlink("notes.txt", (folder + "/link").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", (folder + "/dangling").constData()), 0);
    ASSERT_EQ(::mkfifo((folder + "/pipe").constData(), 0600), 0);
    // Besides items that exist, this asks for a vanished one, a path into a subfolder and the
    // parent folder. The last two are not names of items in this folder, so they are missing from
    // "examined" in every case, even with hidden items shown.
    const QList<QByteArray> asked = {"notes.txt", "sub", ".hidden", "other.md", "link", "dangling", "pipe", "gone.txt", "sub/x", ".."};
    struct Case {
        bool hidden;
        QString filter;
        // The asked names that pass the hidden setting and the filter, in the order asked.
        // "gone.txt" stays among them although it yields no row, so a name that was looked for and
        // not found can be told from one left out. The filter "N" keeps "link" and "dangling" for
        // the n inside them.
        QList<QByteArray> examined;
    };
    const Case cases[] = {
        {false, {}, {"notes.txt", "sub", "other.md", "link", "dangling", "pipe", "gone.txt"}},
        {true, {}, {"notes.txt", "sub", ".hidden", "other.md", "link", "dangling", "pipe", "gone.txt"}},
        {false, "N", {"notes.txt", "link", "dangling", "gone.txt"}},
    };
    for (const Case& c : cases) {
        const NamedItems items = readItems(QUrl::fromLocalFile(dir.path()), asked, c.hidden, c.filter);
        EXPECT_EQ(items.examined, c.examined) << c.filter.toStdString();
        const FolderListing listing = readFolder(QUrl::fromLocalFile(dir.path()), c.hidden, c.filter);
        // Each row becomes one text holding name, kind, size, both flags, date to the millisecond
        // and URL, so a difference in a single fact makes the lists differ. Both are sorted, as
        // the two calls need not give the same order.
        QStringList expected, got;
        for (const Entry& entry : listing.entries)
            expected.append(entry.name() + " " + entry.kind + " " + QString::number(entry.size) + " " +
                            QString::number(entry.directory) + QString::number(entry.symlink) + " " +
                            entry.modified.value_or(QDateTime()).toString(Qt::ISODateWithMs) + " " + entry.url.toString());
        for (const Entry& entry : items.entries)
            got.append(entry.name() + " " + entry.kind + " " + QString::number(entry.size) + " " +
                       QString::number(entry.directory) + QString::number(entry.symlink) + " " +
                       entry.modified.value_or(QDateTime()).toString(Qt::ISODateWithMs) + " " + entry.url.toString());
        expected.sort();
        got.sort();
        EXPECT_EQ(got, expected) << c.filter.toStdString();
    }
    // When the folder itself is gone the call reports an error, which keeps this apart from a
    // folder that exists but has lost the items asked for.
    const NamedItems missing = readItems(QUrl::fromLocalFile(dir.path("gone")), asked, false, {});
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, ENOENT);
}

// The listing made while the first window is built is that window's first listing, taken once:
// not by another folder, not with other settings, and not once the folder has changed since.
TEST(FolderListing, APreparedListingIsTakenOnceAndOnlyWhereItFits) {
    TestDir dir({"a.txt", "b.txt", "other/"});
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    struct Case {
        const char* what;
        QUrl asked;
        bool hidden;
        QString filter;
        bool taken;
    };
    const Case cases[] = {
        {"its folder", folder, false, {}, true},
        {"another folder", QUrl::fromLocalFile(dir.path("other")), false, {}, false},
        {"with hidden items", folder, true, {}, false},
        {"filtered", folder, false, "a", false},
    };
    for (const Case& c : cases) {
        // The callback sets this flag by reference, so each round has its own, and the wait below
        // keeps the test from asking for a listing before the callback has run.
        std::atomic<bool> started{false};
        prepareListing([&started, folder] {
            started = true;
            return folder;
        });
        while (!started) QThread::msleep(1);
        const std::optional<FolderListing> taken = takePreparedListing(c.asked, c.hidden, c.filter);
        EXPECT_EQ(taken.has_value(), c.taken) << c.what;
        if (taken) EXPECT_EQ(names(*taken), QStringList({"a.txt", "b.txt", "other"})) << c.what;
        // This asks for the very folder and settings that were prepared, and still gets nothing. A
        // first request that didn't fit therefore uses the listing up just as a fitting one does.
        EXPECT_FALSE(takePreparedListing(folder, false, {})) << c.what << ": taken once";
    }

    // Made, then the folder changed before the window watched it: the window reads it again.
    std::atomic<bool> started{false};
    prepareListing([&started, folder] {
        started = true;
        return folder;
    });
    while (!started) QThread::msleep(1);
    // Gives the listing time to be finished, so that "c.txt" arrives after it and makes it out of
    // date instead of being read as part of it.
    QThread::msleep(100);
    dir.create({"c.txt"});
    EXPECT_FALSE(takePreparedListing(folder, false, {}));
}

TEST(FolderListing, ReportsAFolderThatCannotBeRead) {
    TestDir dir({"file.txt"});
    struct Case {
        QString path;
        int code;
    };
    // The two failures keep their own codes: a path that doesn't exist gives ENOENT, and a path to
    // a plain file gives ENOTDIR. Neither may leave entries behind.
    for (const Case& c : {Case{dir.path("missing"), ENOENT}, Case{dir.path("file.txt"), ENOTDIR}}) {
        const FolderListing listing = readFolder(c.path, false, {});
        ASSERT_TRUE(listing.error) << c.path.toStdString();
        EXPECT_EQ(listing.error->code, c.code) << c.path.toStdString();
        EXPECT_FALSE(listing.error->message.isEmpty());
        EXPECT_TRUE(listing.entries.isEmpty());
    }
}

// A folder that may be read but not searched (mode 0444) in a place every user can reach (this
// process's temporary folder lets anyone through), holding a file, a folder and a link to the
// file; its mode is given back before it is removed.
struct UnsearchableFolder {
    // The members are initialised in the order they are declared, and each needs the one before:
    // "shown" is a path below "base", and "made" fills that path.
    QTemporaryDir base;
    QByteArray shown = QFile::encodeName(base.path()) + "/shown";
    // True when every step worked, since the chain stops at the first failure. QTemporaryDir gives
    // its folder to the owner alone, so that is opened to others first. The mode 0444 comes last,
    // because without search permission an ordinary user could no longer create the items inside.
    bool made = ::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0 && ::mkdir(shown.constData(), 0755) == 0 &&
                ::mkdir((shown + "/sub").constData(), 0755) == 0 && write(shown + "/notes.txt", 100) &&
                ::symlink("notes.txt", (shown + "/link").constData()) == 0 && ::chmod(shown.constData(), 0444) == 0;

    // A destructor's body runs before the members are destroyed, so the folder can be searched
    // again by the time QTemporaryDir removes its contents.
    ~UnsearchableFolder() { ::chmod(shown.constData(), 0755); }

    // Makes a file of the given length without writing data, and closes the descriptor whether or
    // not the length could be set.
    static bool write(const QByteArray& path, int size) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::ftruncate(fd, size) == 0;
        if (fd >= 0) ::close(fd);
        return written;
    }
    QUrl url() const { return urlFromNativePath(shown); }
};

// The rows as "name, kind, folder, link, facts unknown, size, date", by name.
QStringList rowTexts(const QList<Entry>& entries) {
    // Flags are printed as 0 or 1, so a link whose facts are unknown reads "link, File, 0, 1, 1,
    // 0, undated".
    QStringList rows;
    for (const Entry& entry : entries)
        rows.append(QStringLiteral("%1, %2, %3, %4, %5, %6, %7")
                        .arg(entry.name(), entry.kind)
                        .arg(entry.directory)
                        .arg(entry.symlink)
                        .arg(entry.factsUnknown)
                        .arg(entry.size)
                        .arg(entry.modified ? QStringLiteral("dated") : QStringLiteral("undated")));
    rows.sort();
    return rows;
}

// Listed by an unprivileged process (root passes any permission): the folder's names come with
// what its records tell of each item, a folder as a folder, and the facts no one may read are
// unknown, not a "File" of size 0; a name read again is no row of its own.
TEST(FolderListing, AFolderThatCanBeReadButNotSearchedListsWhatItsRecordsTell) {
    UnsearchableFolder folder;
    ASSERT_TRUE(folder.made);
    // The child's findings travel through this pipe as lines of text, because nothing it changes
    // in its own memory after the fork reaches the parent.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path. Returning would run the destructors here too,
    // removing the folder the parent still owns, and would carry on with the remaining tests in a
    // second process.
    if (child == 0) {
        ::close(channel[0]);
        const gid_t groups[] = {nobodyUser};
        // The user id is given up last, since a process that is no longer root may not change its
        // groups. Real, effective and saved ids are all set, which leaves no way back. A process
        // that isn't root skips this, and a failure ends in status 77, which the parent's check on
        // the status turns into a failed test.
        if (::geteuid() == 0 && (::setgroups(1, groups) != 0 || ::setresgid(nobodyUser, nobodyUser, nobodyUser) != 0 ||
                                 ::setresuid(nobodyUser, nobodyUser, nobodyUser) != 0))
            ::_exit(77);
        const FolderListing listing = readFolder(folder.url(), false, {});
        const NamedItems again = readItems(folder.url(), {"notes.txt"}, false, {});
        QStringList said = rowTexts(listing.entries);
        said.append(listing.error ? QStringLiteral("read error") : QStringLiteral("read"));
        said.append(listing.factsError ? listing.factsError->message : QStringLiteral("no reason"));
        said.append(again.error ? QStringLiteral("read again: error") : QStringLiteral("read again: %1 rows").arg(again.entries.size()));
        const QByteArray text = said.join('\n').toUtf8();
        qsizetype sent = 0;
        // A write to a pipe may take fewer bytes than offered, so the rest is sent from where the
        // last one stopped.
        while (sent < text.size()) {
            const ssize_t wrote = ::write(channel[1], text.constData() + sent, size_t(text.size() - sent));
            if (wrote <= 0) ::_exit(1);
            sent += wrote;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent has closed its own writing end, so the reading ends once the child exits. It
    // comes before waitpid because a child blocked on a full pipe would never finish.
    QByteArray heard;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) heard.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;

    const QString text = TypeInfo::kindForFile("notes.txt");
    // "notes.txt" still has its text kind, which its name tells, but the link is a bare "File"
    // because its target can't be examined. All three rows have facts unknown set to 1, and the
    // listing as a whole succeeds while reading by name fails.
    const QStringList expected = {
        "link, File, 0, 1, 1, 0, undated",
        "notes.txt, " + text + ", 0, 0, 1, 0, undated",
        "sub, Folder, 1, 0, 1, 0, undated",
        "read",
        QString::fromUtf8("Item details can\u2019t be read without permission to open this folder"),
        "read again: error",
    };
    EXPECT_EQ(QString::fromUtf8(heard).split('\n'), expected);
}

// A window on such a folder shows its folders as folders and unknown sizes and dates as the
// details view shows a missing date, and its status line says why; an item made there later is
// taken in the same way.
TEST(FolderListing, AWindowOnAFolderItCannotSearchShowsWhatItKnowsAndSaysWhy) {
    UnsearchableFolder folder;
    ASSERT_TRUE(folder.made);
    usePrivateHome();
    Defaults::resetForTesting();
    Dialogs::startScript();
    auto window = std::make_unique<Explorer>(folder.url());
    const auto cells = [&window] {
        QStringList rows;
        for (const Entry& entry : window->entries)
            rows.append(entry.name() + " | " + window->columnText(entry, "kind") + " | " + window->columnText(entry, "size") +
                        " | " + window->columnText(entry, "modified"));
        rows.sort();
        return rows;
    };
    const QString text = TypeInfo::kindForFile("notes.txt"), dash = QStringLiteral("\u2014");
    const QString why = QString::fromUtf8(" \u00B7 Item details can\u2019t be read without permission to open this folder");
    {
        // Held for the refresh alone; making the new items further down needs the test's own
        // rights again.
        const ExaminingAsNobody nobody;
        window->refresh();
    }
    // The folder's size cell is empty and not a dash: a folder shows no size at all, while the
    // dash stands for a value that couldn't be read.
    EXPECT_EQ(cells(), QStringList({"link | File | " + dash + " | " + dash,
                                    "notes.txt | " + text + " | " + dash + " | " + dash, "sub | Folder |  | " + dash}));
    EXPECT_EQ(window->status->text().toStdString(), ("3 items" + why).toStdString());

    ASSERT_EQ(::mkdir((folder.shown + "/more").constData(), 0755), 0);
    ASSERT_TRUE(UnsearchableFolder::write(folder.shown + "/new.txt", 5));
    {
        const ExaminingAsNobody nobody;
        // The names are passed in directly, so the test doesn't wait for a watcher's report. Both
        // must become rows with unknown facts, which takes the count from 3 to 5 and keeps the
        // reason in the status line.
        window->takeInChanges({"more", "new.txt"});
    }
    EXPECT_EQ(cells(), QStringList({"link | File | " + dash + " | " + dash, "more | Folder |  | " + dash,
                                    "new.txt | " + text + " | " + dash + " | " + dash,
                                    "notes.txt | " + text + " | " + dash + " | " + dash, "sub | Folder |  | " + dash}));
    EXPECT_EQ(window->status->text().toStdString(), ("5 items" + why).toStdString());
    // The window is destroyed before the dialog script it ran under is stopped.
    window.reset();
    Dialogs::stopScript();
}

TEST(ByteCount, FormatsAsTheFileListShowsSizes) {
    struct Case {
        qint64 bytes;
        const char* expected;
    };
    // Units step by 1000, and the rounded value decides the unit: 999499 gives 999 KB, but 999500
    // would round to 1000 KB and so becomes 1 MB. KB are shown whole, MB with up to one decimal
    // and the larger units with up to two, and zeros at the end are dropped.
    const Case cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},          {999, "999 bytes"},        {1000, "1 KB"},
        {1499, "1 KB"},          {1500, "2 KB"},         {999499, "999 KB"},        {999500, "1 MB"},
        {1234567, "1.2 MB"},     {1000000, "1 MB"},      {1500000000, "1.5 GB"},    {1234567890, "1.23 GB"},
        {2000000000000, "2 TB"}, {std::numeric_limits<qint64>::max(), "9.22 EB"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatByteCount(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
}

// Writes a file whose name is given as the file system's bytes.
void writeNative(const QByteArray& path, const QByteArray& content) {
    // A failed ASSERT in here returns from this helper and not from the test that called it. The
    // path is reported in hex because its bytes may not be printable text.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toHex().constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

// "\xff.txt" and "\xfe.txt" both read as "\uFFFD.txt": each row must still be its own file.
TEST(FolderListing, NamesThatAreNotUTF8StayTheirOwnFiles) {
    TestDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    writeNative(base + "/\xff.txt", "first");
    writeNative(base + "/\xfe.txt", "second!");
    ASSERT_EQ(::mkdir(base + "/\xfd", 0755), 0);
    writeNative(base + "/\xfd/\xfc match", "x");

    const FolderListing listing = readFolder(urlFromNativePath(base), false, {});
    ASSERT_FALSE(listing.error.has_value());
    // Keyed by the stored bytes, not the shown name. If two rows led to the same file, one would
    // overwrite the other and the count of 3 below would fail.
    QMap<QByteArray, qint64> sizes;
    for (const Entry& entry : listing.entries) {
        sizes.insert(nativeName(entry.url), entry.size);
        if (!entry.directory) EXPECT_EQ(entry.name(), QString::fromUtf8("\xef\xbf\xbd.txt"));
        EXPECT_EQ(Entry(entry.url).size, entry.size) << "a row made alone reaches the same file";
    }
    // "first" has 5 bytes and "second!" has 7, so the sizes tell which of the two files with the
    // same shown name a row belongs to.
    EXPECT_EQ(sizes.value("\xff.txt"), 5);
    EXPECT_EQ(sizes.value("\xfe.txt"), 7);
    EXPECT_EQ(sizes.size(), 3);

    // The subfolder search hands back the bytes, and so does a listing below such a folder.
    QList<QByteArray> found;
    NameSearch::walk(base, NameSearch::Matcher("match"), {}, {}, [&](const QByteArray& path) { found.append(path); });
    EXPECT_EQ(found, QList<QByteArray>{base + "/\xfd/\xfc match"});
    const FolderListing below = readFolder(urlFromNativePath(base + "/\xfd"), false, {});
    ASSERT_EQ(below.entries.size(), 1);
    EXPECT_EQ(nativePath(below.entries.first().url), base + "/\xfd/\xfc match");
    // The watcher must reach the folder by its bytes too; a path made from the shown name would
    // lead to a folder that doesn't exist.
    EXPECT_TRUE(FolderWatcher(urlFromNativePath(base + "/\xfd"), [] {}).isWatching());
}

// Names are matched in their composed form and shown as stored.
TEST(FolderListing, FilterComparesComposedNames) {
    const QString decomposed = QString::fromUtf8("cafe\xcc\x81.txt");  // "e" and a combining acute
    TestDir dir({decomposed, "cafe-plain.txt", QString::fromUtf8("Caf\xc3\xa9 menu.txt")});
    // Filter and name are both composed before they are compared. "cafe" therefore misses the
    // decomposed name, whose last letter becomes a single accented one, and a decomposed filter
    // ending in ".t" finds that same file. "Café menu.txt" escapes it, having a space after the
    // accent.
    struct Case {
        QString filter;
        QStringList expected;
    } cases[] = {
        {QString::fromUtf8("caf\xc3\xa9"), {QString::fromUtf8("Caf\xc3\xa9 menu.txt"), decomposed}},
        {QString::fromUtf8("CAF\xc3\x89"), {QString::fromUtf8("Caf\xc3\xa9 menu.txt"), decomposed}},
        {"cafe", {"cafe-plain.txt"}},
        {QString::fromUtf8("e\xcc\x81.t"), {decomposed}},
    };
    for (const Case& c : cases) {
        QStringList expected = c.expected;
        // names() returns its list sorted, so the expected names are put in the same order.
        expected.sort();
        EXPECT_EQ(names(readFolder(dir.path(), false, c.filter)), expected) << c.filter.toStdString();
    }
}

}  // namespace
