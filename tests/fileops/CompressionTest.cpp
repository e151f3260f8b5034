#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <QRandomGenerator>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/ExplorerCompression.h"
#include "fileops/Recorded.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/Trash.h"

namespace {

QUrl at(const TestDir& dir, const QString& relative) { return QUrl::fromLocalFile(dir.path(relative)); }

// The items of an archive as unzip puts them back (names exactly as stored), relative paths
// sorted, folders ending in "/"; and whether unzip finds the archive whole.
QStringList archiveNames(const QString& archive, const QString& into) {
    QProcess unzip;
    // "-^" keeps control characters of stored names, which unzip otherwise drops.
    unzip.start("/usr/bin/unzip", {"-q", "-^", archive, "-d", into});
    unzip.waitForFinished(10000);
    QStringList names;
    QDirIterator walk(into, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo facts(path);
        names.append(QDir(into).relativeFilePath(path) + (facts.isDir() && !facts.isSymLink() ? "/" : ""));
    }
    names.sort();
    return names;
}
bool archiveIsWhole(const QString& archive) {
    QProcess unzip;
    unzip.start("/usr/bin/unzip", {"-t", "-q", archive});
    return unzip.waitForFinished(10000) && unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
}

QStringList workFolders(const QString& folder) {
    return QDir(folder).entryList({".Tarnwell-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Names that would be options, shell syntax or a second line: the archive holds exactly the
// items under their own names, the originals stay and nothing runs.
TEST(Compression, HostileNamesChangeNothingButTheArchive) {
    TestDir dir({"-x", "$(touch ran)", "new\nline", "folder/", "folder/inner.txt", "folder/empty/"});
    ASSERT_EQ(::symlink("folder/inner.txt", QFile::encodeName(dir.path("link")).constData()), 0);

    const QList<QUrl> items = {at(dir, "-x"), at(dir, "$(touch ran)"), at(dir, "new\nline"), at(dir, "folder"),
                               at(dir, "link")};
    const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(items);
    ASSERT_TRUE(outcome.archive.has_value()) << (outcome.error ? outcome.error->message.toStdString() : "");
    EXPECT_EQ(outcome.archive->toLocalFile(), dir.path("Archive.zip"));
    EXPECT_TRUE(archiveIsWhole(dir.path("Archive.zip")));
    EXPECT_EQ(archiveNames(dir.path("Archive.zip"), dir.path("unpacked")),
              QStringList({"$(touch ran)", "-x", "folder/", "folder/empty/", "folder/inner.txt", "link", "new\nline"}));
    // The link went in as a link, not as the file it points to.
    EXPECT_TRUE(QFileInfo(dir.path("unpacked/link")).isSymLink());
    for (const char* original : {"-x", "$(touch ran)", "new\nline", "folder/inner.txt", "link"})
        EXPECT_TRUE(QFileInfo(dir.path(original)).exists() || QFileInfo(dir.path(original)).isSymLink()) << original;
    EXPECT_FALSE(QFile::exists(dir.path("ran")));
    EXPECT_TRUE(workFolders(dir.path()).isEmpty());
}

// Archives are named after the one item, else "Archive", numbered while the name is taken; a
// name that is not UTF-8 keeps its bytes.
TEST(Compression, ArchivesTakeTheFirstFreeName) {
    const QString longest(85, QChar(0x4E2D));  // 255 bytes, so the archive's name must give way
    TestDir dir({"A.txt", "Photos/", "Photos/one.jpg", "b.txt", "Archive.zip", longest + "/", longest + "/x.txt"});
    const QByteArray odd = QFile::encodeName(dir.path()) + "/caf\xE9";
    writeNativeFile(odd, "x");
    const QByteArray invalid = QFile::encodeName(dir.path()) + "/\xff.txt";
    const QByteArray lone = QFile::encodeName(dir.path()) + "/lone\x80";
    writeNativeFile(invalid, "x");
    writeNativeFile(lone, "x");
    struct Case {
        QList<QUrl> items;
        QByteArray expected;
    };
    const Case cases[] = {
        {{at(dir, "A.txt")}, "A.txt.zip"},
        {{at(dir, "Photos")}, "Photos.zip"},
        {{at(dir, "Photos")}, "Photos (2).zip"},
        {{at(dir, "A.txt"), at(dir, "b.txt")}, "Archive (2).zip"},
        {{at(dir, "A.txt"), at(dir, "b.txt")}, "Archive (3).zip"},
        {{urlFromNativePath(odd)}, "caf\xE9.zip"},
        {{urlFromNativePath(invalid)}, "\xff.txt.zip"},
        {{urlFromNativePath(lone)}, "lone\x80.zip"},
        {{urlFromNativePath(lone)}, "lone\x80 (2).zip"},
        {{at(dir, longest)}, QString(83, QChar(0x4E2D)).toUtf8() + ".zip"},
        {{at(dir, longest)}, QString(82, QChar(0x4E2D)).toUtf8() + " (2).zip"},
    };
    for (const Case& c : cases) {
        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(c.items);
        ASSERT_TRUE(outcome.archive.has_value()) << c.expected.constData();
        EXPECT_EQ(nativeName(*outcome.archive), c.expected);
    }
    EXPECT_EQ(readNativeFile(QFile::encodeName(dir.path("Archive.zip"))), "Archive.zip") << "the old archive is untouched";
    EXPECT_EQ(archiveNames(dir.path("Photos (2).zip"), dir.path("unpacked")), QStringList({"Photos/", "Photos/one.jpg"}));
    // QTemporaryDir cannot remove names that are not text.
    for (const QByteArray name : {"/caf\xE9", "/caf\xE9.zip", "/\xff.txt", "/\xff.txt.zip", "/lone\x80", "/lone\x80.zip",
                                  "/lone\x80 (2).zip"})
        ::unlink((QFile::encodeName(dir.path()) + name).constData());
}

TEST(Compression, FailuresSayWhyAndLeaveNothingBehind) {
    TestDir dir({"a.txt", "sub/", "sub/b.txt", "Thesis/", "Thesis/draft.txt", "Other/"});
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe")).constData(), 0644), 0);
    const std::optional<ItemIdentity> other = identityOf(QFile::encodeName(dir.path("Other")));
    ASSERT_TRUE(other);
    struct Case {
        const char* name;
        QList<ChosenItem> items;
        QString message;
        int failWritesWith = 0;
    };
    const Case cases[] = {
        {"nothing given", {}, "Select an item to compress."},
        {"two folders", {{at(dir, "a.txt"), {}}, {at(dir, "sub/b.txt"), {}}}, "Select items from the same folder."},
        {"an item gone", {{at(dir, "a.txt"), {}}, {at(dir, "gone.txt"), {}}},
         "\u201Cgone.txt\u201D couldn\u2019t be archived: " + QString::fromLocal8Bit(strerror(ENOENT)) + "."},
        {"a name that holds another item than the one chosen", {{at(dir, "a.txt"), {}}, {at(dir, "Thesis"), other}},
         "\u201CThesis\u201D now names another item than the one being archived, so it was not archived."},
        {"nothing but a FIFO", {{at(dir, "pipe"), {}}}, "The selected items hold no file, folder or link to compress."},
        {"the disk fails while the archive is written", {{at(dir, "Thesis"), {}}},
         QString::fromLocal8Bit(strerror(EIO)), EIO},
    };
    for (const Case& c : cases) {
        if (c.failWritesWith) injectWriteFailure(c.failWritesWith, 10);
        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(c.items);
        clearInjectedWriteFailure();
        EXPECT_FALSE(outcome.archive.has_value()) << c.name;
        ASSERT_TRUE(outcome.error.has_value()) << c.name;
        EXPECT_EQ(outcome.error->message, c.message) << c.name;
        EXPECT_TRUE(workFolders(dir.path()).isEmpty()) << c.name;
        EXPECT_TRUE(workFolders(dir.path("sub")).isEmpty()) << c.name;
        EXPECT_TRUE(QDir(dir.path()).entryList({"*.zip"}).isEmpty()) << c.name;
    }
}

// In a folder others may write to, another member can rename the work folder while the archive is
// written and put one of the user's own folders under its name: the archive is still made in the
// folder made, and the folder put there stays whole, with nothing of the archive in it.
QByteArray swappedFolder;
void putTheFolderUnderTheWorkFoldersName() {
    if (swappedFolder.isEmpty()) return;
    const QByteArray folder = std::exchange(swappedFolder, {});
    for (const QString& work : workFolders(QFile::decodeName(folder))) {
        const QByteArray name = folder + '/' + QFile::encodeName(work);
        if (::rename(name.constData(), (folder + "/moved-away").constData()) == 0)
            ::rename((folder + "/Thesis").constData(), name.constData());
    }
}
TEST(Compression, AFolderPutUnderTheWorkFoldersNameStays) {
    TestDir dir({"a.txt", "Thesis/", "Thesis/draft.txt"});
    swappedFolder = QFile::encodeName(dir.path());
    injectBeforeOpen(putTheFolderUnderTheWorkFoldersName);
    const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(QList<QUrl>{at(dir, "a.txt")});
    injectBeforeOpen(nullptr);
    ASSERT_TRUE(swappedFolder.isEmpty()) << "the archive never came to read its items";
    ASSERT_TRUE(outcome.archive.has_value()) << (outcome.error ? outcome.error->message.toStdString() : "");
    EXPECT_TRUE(archiveIsWhole(dir.path("a.txt.zip")));
    const QStringList underTheName = workFolders(dir.path());
    ASSERT_EQ(underTheName.size(), 1);
    EXPECT_EQ(readNativeFile(QFile::encodeName(dir.path(underTheName.first() + "/draft.txt"))), "Thesis/draft.txt");
    EXPECT_EQ(QDir(dir.path(underTheName.first())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"draft.txt"}));
}

// The archive is never more open than the most private thing it holds, nor than the umask.
TEST(Compression, TheArchiveIsAsPrivateAsWhatItHolds) {
    struct Case {
        const char* name;
        QList<QPair<QString, mode_t>> items;  // relative path (a folder ends in "/") and its mode
        QStringList packed;                   // the items given to the archive
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {"private file", {{"secret.txt", 0600}}, {"secret.txt"}, 022, 0600},
        {"group-readable file", {{"team.txt", 0640}}, {"team.txt"}, 022, 0640},
        {"public file", {{"open.txt", 0644}}, {"open.txt"}, 022, 0644},
        {"public file, strict umask", {{"open.txt", 0644}}, {"open.txt"}, 077, 0600},
        {"most private of two", {{"a.txt", 0644}, {"b.txt", 0604}}, {"a.txt", "b.txt"}, 022, 0604},
        {"private file deep in a folder",
         {{"tree/", 0755}, {"tree/sub/", 0755}, {"tree/sub/key", 0600}},
         {"tree"}, 022, 0600},
        {"private folder", {{"tree/", 0700}, {"tree/open.txt", 0644}}, {"tree"}, 022, 0600},
        {"folder others may list but not enter", {{"tree/", 0754}, {"tree/open.txt", 0644}}, {"tree"}, 022, 0640},
    };
    for (const Case& c : cases) {
        TestDir dir;
        for (const auto& [path, mode] : c.items) {
            dir.create({path});
            if (!path.endsWith('/')) writeNativeFile(QFile::encodeName(dir.path(path)), "data");
        }
        // Deepest first, so a closed folder does not keep its contents from being set.
        for (auto item = c.items.crbegin(); item != c.items.crend(); ++item)
            ASSERT_EQ(::chmod(QFile::encodeName(dir.path(item->first)).constData(), item->second), 0) << c.name;
        QList<QUrl> urls;
        for (const QString& name : c.packed) urls.append(at(dir, name));
        const mode_t before = ::umask(c.umask);
        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(urls);
        ::umask(before);
        ASSERT_TRUE(outcome.archive.has_value()) << c.name;
        struct stat facts {};
        ASSERT_EQ(::stat(nativePath(*outcome.archive).constData(), &facts), 0) << c.name;
        EXPECT_EQ(facts.st_mode & 07777, c.expected) << c.name << " gave " << std::oct << (facts.st_mode & 07777);
        for (const auto& [path, mode] : c.items)
            ::chmod(QFile::encodeName(dir.path(path)).constData(), path.endsWith('/') ? 0755 : 0644);
    }
}

// A volume that fills up while zip writes: the alert gives the system's sentence, and nothing is
// left behind. The volume is a small tmpfs mounted where only a child process of this test sees
// it (which takes the right to mount).
TEST(Compression, AFullVolumeSaysSo) {
    TestDir dir;
    const QByteArray volume = QFile::encodeName(dir.path());
    const std::optional<QByteArray> text = inPrivateMounts([&]() -> std::optional<QByteArray> {
        if (::mount("tmpfs", volume.constData(), "tmpfs", 0, "size=128k") != 0) return std::nullopt;
        // Incompressible, and more than the room that is left for its archive.
        QByteArray noise(96 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char(QRandomGenerator::global()->generate());
        const int fd = ::open((volume + "/big.bin").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || ::write(fd, noise.constData(), size_t(noise.size())) != noise.size()) return QByteArray("no room for the item");
        ::close(fd);
        const ExplorerCompression::Outcome outcome =
            ExplorerCompression::createArchive({urlFromNativePath(volume + "/big.bin")});
        QByteArray answer = outcome.error ? outcome.error->message.toUtf8() : QByteArray("archived");
        if (!workFolders(dir.path()).isEmpty() || QFile::exists(dir.path("big.bin.zip"))) answer += " (and left work behind)";
        return answer;
    });
    if (!text) GTEST_SKIP() << "mounting a small volume needs the right to mount";
    EXPECT_EQ(QString::fromUtf8(*text), QString::fromLocal8Bit(strerror(ENOSPC)));
}

struct CompressCommand : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"A.txt", "b.txt", "other/"}};
    Explorer& window = *f.window;

    void finish() { ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000)); }
    QStringList trashed() const {
        return QDir(QFile::decodeName(Trash::homeTrash()) + "/files").entryList(QDir::Files);
    }
};

TEST_F(CompressCommand, TheArchiveIsSelectedAndUndoTrashesOnlyIt) {
    f.select({"A.txt"});
    window.compressAction();
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.status->text(), "Compressing 1 item\u2026");
    window.compressAction();
    EXPECT_EQ(Dialogs::beepCount(), 1) << "a second compression while one runs beeps";
    finish();
    EXPECT_EQ(window.status->text(), "Created A.txt.zip \u00B7 Ctrl+Z to undo");
    EXPECT_EQ(f.selectedNames(), QStringList{"A.txt.zip"});
    EXPECT_TRUE(archiveIsWhole(f.dir.path("A.txt.zip")));

    window.undoAction();
    EXPECT_FALSE(QFile::exists(f.dir.path("A.txt.zip")));
    EXPECT_EQ(trashed(), QStringList{"A.txt.zip"});
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("A.txt"))), "A.txt");

    // Nothing selected: nothing happens and nothing sounds.
    f.select({});
    window.compressAction();
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(Dialogs::beepCount(), 1);
}

TEST_F(CompressCommand, ElsewhereByThenTheArchiveIsMadeButNotSelected) {
    f.select({"A.txt", "b.txt"});
    window.compressAction();
    window.navigate(QUrl::fromLocalFile(f.dir.path("other")), true);
    finish();
    EXPECT_TRUE(QFile::exists(f.dir.path("Archive.zip")));
    EXPECT_TRUE(f.selectedNames().isEmpty());
    EXPECT_EQ(window.status->text(), "Created Archive.zip \u00B7 Ctrl+Z to undo");
}

TEST_F(CompressCommand, AFailureIsOneAlertAndTheUndoStays) {
    bool earlierUndoRan = false;
    window.fileUndo = [&]() -> std::optional<QString> {
        earlierUndoRan = true;
        return std::nullopt;
    };
    f.select({"A.txt"});
    ASSERT_TRUE(QFile::remove(f.dir.path("A.txt")));  // gone since it was listed
    window.compressAction();
    finish();
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Cannot compress items");
    EXPECT_EQ(recorded("alert")[0].text,
              "\u201CA.txt\u201D couldn\u2019t be archived: " + QString::fromLocal8Bit(strerror(ENOENT)) + ".");
    EXPECT_TRUE(workFolders(f.dir.path()).isEmpty());
    window.undoAction();
    EXPECT_TRUE(earlierUndoRan);
}

}  // namespace
