#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/ExplorerCompression.h"
#include "fileops/Recorded.h"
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
    return QDir(folder).entryList({".Tarnwell-Compress-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Sets an environment variable for one scope.
struct ScopedVariable {
    const char* name;
    QByteArray before;
    bool had;
    ScopedVariable(const char* name, const QByteArray& value) : name(name), before(qgetenv(name)), had(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (had) qputenv(name, before);
        else qunsetenv(name);
    }
};

// Names that would be options, shell syntax or a second line, and option text in zip's
// environment that would delete the originals or run a command: the archive holds exactly the
// items under their own names, the originals stay and nothing runs.
TEST(Compression, HostileNamesAndEnvironmentChangeNothingButTheArchive) {
    TestDir dir({"-x", "$(touch ran)", "new\nline", "folder/", "folder/inner.txt", "folder/empty/"});
    ASSERT_EQ(::symlink("folder/inner.txt", QFile::encodeName(dir.path("link")).constData()), 0);
    ScopedVariable options("ZIPOPT", "-m -TT 'touch ran-too'");
    ScopedVariable more("ZIP", "-m");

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
    EXPECT_FALSE(QFile::exists(dir.path("ran-too")));
    EXPECT_TRUE(workFolders(dir.path()).isEmpty());
}

// Archives are named after the one item, else "Archive", numbered while the name is taken; a
// name that is not UTF-8 keeps its bytes.
TEST(Compression, ArchivesTakeTheFirstFreeName) {
    TestDir dir({"A.txt", "Photos/", "Photos/one.jpg", "b.txt", "Archive.zip"});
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
    TestDir dir({"a.txt", "sub/", "sub/b.txt", "tools/"});
    const auto script = [&](const QString& name, const QByteArray& body) {
        const QByteArray path = QFile::encodeName(dir.path("tools/" + name));
        writeNativeFile(path, "#!/bin/sh\n" + body);
        ::chmod(path.constData(), 0755);
        return path;
    };
    struct Case {
        const char* name;
        QList<QUrl> items;
        QByteArray program;
        QString message;
    };
    const Case cases[] = {
        {"nothing given", {}, ExplorerCompression::zipProgram, "Select an item to compress."},
        {"two folders", {at(dir, "a.txt"), at(dir, "sub/b.txt")}, ExplorerCompression::zipProgram,
         "Select items from the same folder."},
        {"zip says nothing", {at(dir, "a.txt")}, script("silent", "exit 3\n"),
         "The selected items could not be compressed (code 3)."},
        {"zip complains", {at(dir, "a.txt")}, script("talks", "printf '\\n  zip error: disk full \\n\\n' >&2; exit 14\n"),
         "zip error: disk full"},
        {"zip finds nothing to do", {at(dir, "gone.txt")}, ExplorerCompression::zipProgram,
         "The selected items could not be compressed (code 12)."},
        {"zip complains in bytes that are not text", {at(dir, "a.txt")},
         script("garbles", "printf 'bad \\377 bytes' >&2; exit 2\n"),
         "The selected items could not be compressed (code 2)."},
        {"no zip at all", {at(dir, "a.txt")}, QFile::encodeName(dir.path("tools/missing")),
         QString::fromLocal8Bit(strerror(ENOENT))},
    };
    for (const Case& c : cases) {
        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(c.items, c.program);
        EXPECT_FALSE(outcome.archive.has_value()) << c.name;
        ASSERT_TRUE(outcome.error.has_value()) << c.name;
        EXPECT_EQ(outcome.error->message, c.message) << c.name;
        EXPECT_TRUE(workFolders(dir.path()).isEmpty()) << c.name;
        EXPECT_TRUE(workFolders(dir.path("sub")).isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(dir.path("a.txt.zip"))) << c.name;
    }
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
    EXPECT_EQ(window.status->text(), "Compressing 1 item(s)\u2026");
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
    EXPECT_EQ(recorded("alert")[0].text, "The selected items could not be compressed (code 12).");
    EXPECT_TRUE(workFolders(f.dir.path()).isEmpty());
    window.undoAction();
    EXPECT_TRUE(earlierUndoRan);
}

}  // namespace
