#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <dirent.h>
#include <grp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Names that would be options, shell syntax or a second line, and a FIFO, a socket and a device
// inside a folder and a FIFO chosen beside it: the archive holds exactly the items under their own
// names, leaves the FIFOs, the socket and the device out without opening them and says so, the
// originals stay and nothing runs.
TEST(Compression, HostileNamesChangeNothingButTheArchive) {
    TestDir dir({"-x", "$(touch ran)", "new\nline", "folder/", "folder/inner.txt", "folder/empty/"});
    ASSERT_EQ(::symlink("folder/inner.txt", QFile::encodeName(dir.path("link")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("folder/pipe")).constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("-p\nipe")).constData(), 0644), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(dir.path("folder/socket"));
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listening);
    QStringList leftOut = {"\u201C-p\nipe\u201D is a named pipe and was left out.",
                           "\u201Cfolder/pipe\u201D is a named pipe and was left out.",
                           "\u201Cfolder/socket\u201D is a socket and was left out."};
    // Only root may make a device; the FIFO stands for both elsewhere.
    if (::mknod(QFile::encodeName(dir.path("folder/zero")).constData(), S_IFCHR | 0644, makedev(1, 5)) == 0) {
        leftOut.append("\u201Cfolder/zero\u201D is a device and was left out.");
    } else {
        ASSERT_EQ(errno, EPERM);
    }

    const QList<QUrl> items = {at(dir, "-x"), at(dir, "$(touch ran)"), at(dir, "new\nline"), at(dir, "folder"),
                               at(dir, "link"), at(dir, "-p\nipe")};
    const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(items);
    ASSERT_TRUE(outcome.archive.has_value()) << (outcome.error ? outcome.error->message.toStdString() : "");
    QStringList said = outcome.leftOut;
    said.sort();
    EXPECT_EQ(said, leftOut);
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
        ASSERT_TRUE(outcome.archive.has_value()) << c.expected.constData() << (outcome.error ? outcome.error->message.toStdString() : "");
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

// The folder the items were in is renamed and another empty folder takes its path while the
// archive is written: the archive's name is chosen among the names of the folder it goes into,
// never those of the folder now at the path, so a taken name there is seen and skipped.
QByteArray replacedFolder;
void replaceTheItemsFolder() {
    if (replacedFolder.isEmpty()) return;
    const QByteArray folder = std::exchange(replacedFolder, {});
    if (::rename((folder + "/items").constData(), (folder + "/moved").constData()) == 0)
        ::mkdir((folder + "/items").constData(), 0755);
}
TEST(Compression, TheArchiveTakesANameFreeInTheFolderItGoesInto) {
    TestDir dir({"items/", "items/a.txt", "items/a.txt.zip"});
    replacedFolder = QFile::encodeName(dir.path());
    injectBeforeOpen(replaceTheItemsFolder);
    const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(QList<QUrl>{at(dir, "items/a.txt")});
    injectBeforeOpen(nullptr);
    ASSERT_TRUE(replacedFolder.isEmpty()) << "the archive never came to read its items";
    ASSERT_TRUE(outcome.archive.has_value()) << (outcome.error ? outcome.error->message.toStdString() : "");
    EXPECT_EQ(QDir(dir.path("moved")).entryList(QDir::Files), QStringList({"a.txt", "a.txt (2).zip", "a.txt.zip"}));
    EXPECT_EQ(readNativeFile(QFile::encodeName(dir.path("moved/a.txt.zip"))), "items/a.txt.zip");
    EXPECT_TRUE(QDir(dir.path("items")).isEmpty());
}

// Folders beyond the few the archive keeps open are opened again when their files are read: one
// whose name holds another folder by then (here each is exchanged with a private one of the
// user's, once the walk is over) is never read, and the user is told which.
QByteArray exchangedTree;
void exchangeEveryInnerFolder() {
    if (exchangedTree.isEmpty()) return;
    const QByteArray tree = std::exchange(exchangedTree, {});
    for (int i = 0; i < 300; ++i) {
        const QByteArray number = QByteArray::number(i);
        ::renameat2(AT_FDCWD, (tree + "/tree/f" + number + "/inner").constData(), AT_FDCWD,
                    (tree + "/private/s" + number).constData(), RENAME_EXCHANGE);
    }
}
TEST(Compression, AFolderExchangedAfterTheWalkIsNotRead) {
    TestDir dir({"tree/", "private/"});
    const QByteArray root = QFile::encodeName(dir.path());
    for (int i = 0; i < 300; ++i) {
        const QByteArray number = QByteArray::number(i);
        ASSERT_EQ(::mkdir((root + "/tree/f" + number).constData(), 0755), 0);
        ASSERT_EQ(::mkdir((root + "/tree/f" + number + "/inner").constData(), 0755), 0);
        writeNativeFile(root + "/tree/f" + number + "/inner/plan.txt", "plan");
        ASSERT_EQ(::mkdir((root + "/private/s" + number).constData(), 0700), 0);
        writeNativeFile(root + "/private/s" + number + "/secret.txt", "secret");
    }
    // The walk opens the 601 folders first; then the files are read.
    exchangedTree = root;
    int stops = 0;
    static int* counted = &stops;
    injectBeforeOpen([] {
        if (++*counted == 602) exchangeEveryInnerFolder();
    });
    const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(QList<QUrl>{at(dir, "tree")});
    injectBeforeOpen(nullptr);
    ASSERT_TRUE(exchangedTree.isEmpty()) << "the archive never came to read its files";
    EXPECT_FALSE(outcome.archive.has_value());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_TRUE(outcome.error->message.contains(
        QRegularExpression("^\u201Ctree/f[0-9]+/inner\u201D now names another item than the one being archived, so it "
                           "was not archived\\.$")))
        << outcome.error->message.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.zip"}).isEmpty());
    EXPECT_TRUE(workFolders(dir.path()).isEmpty());
}

// What a tree holds, one line an item, sorted: its path below `root`, its kind and permissions,
// its modification second, and a file's bytes or a link's target. Read by native bytes, so names
// that are not UTF-8 count as they are.
QList<QByteArray> treeFacts(const QByteArray& root, const QByteArray& below = {}) {
    QList<QByteArray> lines;
    const QByteArray folder = below.isEmpty() ? root : root + '/' + below;
    DIR* stream = ::opendir(folder.constData());
    if (!stream) return {"<unreadable " + folder + ">"};
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(stream))
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0) names.append(entry->d_name);
    ::closedir(stream);
    for (const QByteArray& name : names) {
        const QByteArray relative = below.isEmpty() ? name : below + '/' + name;
        struct stat facts {};
        if (::lstat((root + '/' + relative).constData(), &facts) != 0) continue;
        QByteArray line = relative + ' ' + QByteArray::number(facts.st_mode, 8);
        if (!S_ISLNK(facts.st_mode)) line += ' ' + QByteArray::number(qint64(facts.st_mtime));
        if (S_ISREG(facts.st_mode)) {
            line += " = " + QByteArray::number(qHash(readNativeFile(root + '/' + relative)));
        } else if (S_ISLNK(facts.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink((root + '/' + relative).constData(), target, sizeof target);
            line += " -> " + QByteArray(target, int(std::max<ssize_t>(length, 0)));
        }
        lines.append(line);
        if (S_ISDIR(facts.st_mode)) lines += treeFacts(root, relative);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Unpacks `archive` into `into` as a user of a UTF-8 desktop would, with unzip; whether unzip was
// content. (In the C locale unzip spells the names marked UTF-8 with escapes.)
bool unpack(const QByteArray& archive, const QByteArray& into) {
    QProcess unzip;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    unzip.setProcessEnvironment(environment);
    unzip.start("/usr/bin/unzip", {"-q", "-^", QFile::decodeName(archive), "-d", QFile::decodeName(into)});
    return unzip.waitForFinished(60000) && unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
}

// The names of an archive's entries, from its central directory, each with whether it is marked
// as UTF-8 (general purpose bit 11).
QList<QPair<QByteArray, bool>> entryNames(const QByteArray& archive) {
    const QByteArray bytes = readNativeFile(archive);
    const auto number = [&bytes](qsizetype at, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | quint8(bytes[at + i]);
        return value;
    };
    const qsizetype end = bytes.lastIndexOf("PK\x05\x06");
    if (end < 0 || end + 22 > bytes.size()) return {};
    QList<QPair<QByteArray, bool>> names;
    qsizetype at = number(end + 16, 4);
    for (quint32 entry = 0; entry < number(end + 10, 2) && at + 46 <= bytes.size(); ++entry) {
        const quint32 nameLength = number(at + 28, 2);
        names.append({bytes.mid(at + 46, nameLength), (number(at + 8, 2) & 0x800) != 0});
        at += 46 + nameLength + number(at + 30, 2) + number(at + 32, 2);
    }
    return names;
}

// Each shape comes back out of the archive as it went in: names (bytes that are not UTF-8
// too), folders empty or not, links as links (dangling ones too), permissions, dates, and
// contents large and small, compressible or not; and unzip unpacks ours exactly as it unpacks
// what the system's zip makes of the same items.
TEST(Compression, EachShapeComesBackOutAsItWentIn) {
    struct Made {
        QByteArray path;  // a folder ends in "/"; "name>target" is a link
        mode_t mode;
        QByteArray contents;
        qint64 modified;  // seconds since 1970
    };
    QByteArray noise(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char(QRandomGenerator::global()->generate());
    QByteArray text;
    while (text.size() < 3 * 1024 * 1024) text += "Each line of a long log compresses well. " + QByteArray::number(text.size() % 977) + '\n';
    struct Case {
        const char* name;
        QList<Made> made;
        QList<QByteArray> chosen;
    };
    const Case cases[] = {
        {"a file", {{"a.txt", 0644, "hello", 1700000000}}, {"a.txt"}},
        {"an empty, an executable and a private file",
         {{"empty", 0644, "", 1600000000}, {"run.sh", 0755, "#!/bin/sh\n", 1600000001}, {"key", 0600, "k", 1600000002}},
         {"empty", "run.sh", "key"}},
        {"folders inside folders, an empty one and hidden items",
         {{"tree/", 0755, {}, 1500000000}, {"tree/sub/", 0750, {}, 1500000001}, {"tree/sub/deep.txt", 0640, "deep", 1500000002},
          {"tree/empty/", 0700, {}, 1500000003}, {"tree/.hidden", 0644, "h", 1500000004}, {"tree/.config/", 0755, {}, 1500000005}},
         {"tree"}},
        {"links: to a file, to a folder, dangling and absolute",
         {{"tree/", 0755, {}, 1400000000}, {"tree/file", 0644, "f", 1400000001}, {"tree/to-file>file", 0, {}, 0},
          {"tree/to-folder>..", 0, {}, 0}, {"tree/dangling>nowhere", 0, {}, 0}, {"top>/etc/hostname", 0, {}, 0}},
         {"tree", "top"}},
        {"large files, compressible and not",
         {{"log.txt", 0644, text, 1300000000}, {"noise.bin", 0644, noise, 1300000001}}, {"log.txt", "noise.bin"}},
        {"names that are UTF-8 and names that are not",
         {{"Caf\xC3\xA9/", 0755, {}, 1200000000}, {"Caf\xC3\xA9/r\xC3\xA9sum\xC3\xA9.txt", 0644, "utf-8", 1200000001},
          {"Caf\xC3\xA9/caf\xE9", 0644, "latin-1", 1200000002}, {"Caf\xC3\xA9/\xFF\xFE", 0644, "bytes", 1200000003}},
         {"Caf\xC3\xA9"}},
        {"names that are not UTF-8 beside the UTF-8 names they read as in code page 437",
         {{"Names/", 0755, {}, 1100000000}, {"Names/R\x82sum\x82.txt", 0644, "cp437", 1100000001},
          {"Names/R\xC3\xA9sum\xC3\xA9.txt", 0644, "utf-8", 1100000002}, {"Names/Caf\x82/", 0755, {}, 1100000003},
          {"Names/Caf\x82/a.txt", 0644, "cp437 folder", 1100000004}, {"Names/Caf\xC3\xA9/", 0755, {}, 1100000005},
          {"Names/Caf\xC3\xA9/a.txt", 0644, "utf-8 folder", 1100000006}},
         {"Names"}},
        // libzip guesses code page 437 for these, which other extractors then show garbled.
        {"UTF-8 names that hold control characters",
         {{"Tab\tCaf\xC3\xA9/", 0755, {}, 1150000000}, {"Tab\tCaf\xC3\xA9/r\x01\xC3\xA9sum\xC3\xA9.txt", 0644, "utf-8", 1150000001},
          {"Tab\tCaf\xC3\xA9/\x1b" "escape \xE2\x82\xAC", 0644, "euro", 1150000002},
          {"Tab\tCaf\xC3\xA9/caf\xE9\x01", 0644, "latin-1", 1150000003}},
         {"Tab\tCaf\xC3\xA9"}},
        {"dates before 1980 and far ahead",
         {{"old.txt", 0644, "old", 100000000}, {"ahead.txt", 0644, "ahead", 2100000000}}, {"old.txt", "ahead.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir({"items/"});
        const QByteArray root = QFile::encodeName(dir.path());
        const QByteArray items = root + "/items";
        for (const Made& made : c.made) {
            const QByteArray path = items + '/' + made.path;
            if (made.path.contains('>')) {
                const QList<QByteArray> parts = made.path.split('>');
                ASSERT_EQ(::symlink(parts[1].constData(), (items + '/' + parts[0]).constData()), 0);
                continue;
            }
            if (made.path.endsWith('/')) ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
            else writeNativeFile(path, made.contents);
        }
        // Permissions and dates last, deepest first, so making an item changes no folder's date.
        for (auto made = c.made.crbegin(); made != c.made.crend(); ++made) {
            if (made->path.contains('>')) continue;
            const QByteArray path = items + '/' + made->path;
            ASSERT_EQ(::chmod(path.constData(), made->mode), 0);
            const struct timespec times[2] = {{made->modified, 0}, {made->modified, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
        QList<QUrl> chosen;
        for (const QByteArray& name : c.chosen) chosen.append(urlFromNativePath(items + '/' + name));
        const QList<QByteArray> before = treeFacts(items);

        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(chosen);
        ASSERT_TRUE(outcome.archive.has_value()) << (outcome.error ? outcome.error->message.toStdString() : "");
        const QByteArray archive = root + "/ours.zip";
        ASSERT_EQ(::rename(nativePath(*outcome.archive).constData(), archive.constData()), 0);
        EXPECT_TRUE(archiveIsWhole(QFile::decodeName(archive)));
        // Every name keeps its bytes; one that is UTF-8 beyond ASCII says so, so that other
        // systems' tools show it as it is, while others are left for the reader to take as bytes.
        for (const auto& [name, marked] : entryNames(archive)) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = decoder.decode(name);
            const bool beyondAscii = std::any_of(name.begin(), name.end(), [](char byte) { return byte & 0x80; });
            EXPECT_EQ(marked, beyondAscii && !decoder.hasError()) << name.toStdString();
        }
        ASSERT_TRUE(unpack(archive, root + "/ours"));
        EXPECT_EQ(treeFacts(root + "/ours"), before);

        QProcess zip;
        zip.setWorkingDirectory(QFile::decodeName(items));
        QStringList arguments = {"-r", "-y", "-q", QFile::decodeName(root + "/theirs.zip"), "--"};
        for (const QByteArray& name : c.chosen) arguments.append(QFile::decodeName(name));
        zip.start("/usr/bin/zip", arguments);
        ASSERT_TRUE(zip.waitForFinished(60000));
        ASSERT_TRUE(unpack(root + "/theirs.zip", root + "/theirs"));
        EXPECT_EQ(treeFacts(root + "/ours"), treeFacts(root + "/theirs"));
        EXPECT_TRUE(removeTreeByBytes(root + "/items"));
        EXPECT_TRUE(removeTreeByBytes(root + "/ours"));
        EXPECT_TRUE(removeTreeByBytes(root + "/theirs"));
    }
}

// Sets an item's access list with setfacl (an argument vector, never a shell); whether it took.
bool setAccessList(const QString& path, const QString& entries) {
    QProcess setfacl;
    setfacl.start("/usr/bin/setfacl", {"-m", entries, "--", path});
    return setfacl.waitForFinished(10000) && setfacl.exitStatus() == QProcess::NormalExit && setfacl.exitCode() == 0;
}

// The archive is never more open than the most private thing it holds, nor than the umask; it
// lends a group only what every item read lends that very group, as access lists let it, and the
// status says who may not open it and why, where a new file would have let them.
TEST(Compression, TheArchiveIsAsPrivateAsWhatItHolds) {
    // A group this process is not in, and a person no item belongs to.
    constexpr gid_t foreignGroup = 61000;
    constexpr uid_t someone = 61003;
    struct Item {
        QString path;  // a folder ends in "/"
        mode_t mode;
        bool foreign = false;    // of `foreignGroup`
        QString accessList = {};  // setfacl entries, set after the mode
    };
    struct Case {
        const char* name;
        QList<Item> items;
        QStringList packed;  // the items given to the archive
        mode_t umask;
        mode_t expected;
        QString privacy;  // "%1" is the name of this process's group
    };
    const QString named = "u:" + QString::number(someone);
    const Case cases[] = {
        {"private file", {{"secret.txt", 0600}}, {"secret.txt"}, 022, 0600,
         "only you can open it, as some of its items are private"},
        {"group-readable file", {{"team.txt", 0640}}, {"team.txt"}, 022, 0640,
         "only you and group \u201C%1\u201D can open it, as some of its items are closed to others"},
        {"public file", {{"open.txt", 0644}}, {"open.txt"}, 022, 0644, ""},
        {"public file, strict umask", {{"open.txt", 0644}}, {"open.txt"}, 077, 0600, ""},
        {"most private of two", {{"a.txt", 0644}, {"b.txt", 0604}}, {"a.txt", "b.txt"}, 022, 0604,
         "group \u201C%1\u201D cannot open it, as some of its items are closed to that group"},
        {"private file deep in a folder",
         {{"tree/", 0755}, {"tree/sub/", 0755}, {"tree/sub/key", 0600}},
         {"tree"}, 022, 0600, "only you can open it, as some of its items are private"},
        {"private folder", {{"tree/", 0700}, {"tree/open.txt", 0644}}, {"tree"}, 022, 0600,
         "only you can open it, as some of its items are private"},
        {"folder others may list but not enter", {{"tree/", 0754}, {"tree/open.txt", 0644}}, {"tree"}, 022, 0640,
         "only you and group \u201C%1\u201D can open it, as some of its items are closed to others"},
        {"public file of a group this user is not in", {{"theirs.txt", 0644, true}}, {"theirs.txt"}, 022, 0600,
         "only you can open it, as its items do not all belong to one group of yours"},
        {"public files of two groups, one inside a folder",
         {{"tree/", 0755}, {"tree/a.txt", 0644}, {"tree/b.txt", 0644, true}}, {"tree"}, 022, 0600,
         "only you can open it, as its items do not all belong to one group of yours"},
        {"folder shared through an access list with one person only",
         {{"tree/", 0700, false, named + ":rx,g::-"}, {"tree/plan.txt", 0600, false, named + ":r,g::-"}}, {"tree"}, 022,
         0600, "only you can open it, as access lists limit who may read some of its items"},
        // The kernel matches a named entry before the group's: it keeps that person out even
        // where the group may read, so the group class gets nothing either.
        {"access list that keeps one person from what the group and others may read",
         {{"open.txt", 0644, false, named + ":-"}}, {"open.txt"}, 022, 0600,
         "only you can open it, as access lists limit who may read some of its items"},
        {"access list that keeps one group from what the group and others may read",
         {{"open.txt", 0644, false, "g:" + QString::number(foreignGroup) + ":-"}}, {"open.txt"}, 022, 0600,
         "only you can open it, as access lists limit who may read some of its items"},
        {"folder an access list keeps one person out of",
         {{"tree/", 0755, false, named + ":-"}, {"tree/open.txt", 0644}}, {"tree"}, 022, 0600,
         "only you can open it, as access lists limit who may read some of its items"},
        {"access list that gives the group what the mode shows",
         {{"team.txt", 0640, false, named + ":r,g::r"}}, {"team.txt"}, 022, 0640,
         "only you and group \u201C%1\u201D can open it, as some of its items are closed to others"},
    };
    const group* own = ::getgrgid(::getegid());
    const QString ownGroup = own ? QString::fromLocal8Bit(own->gr_name) : QString::number(::getegid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        for (const Item& item : c.items) {
            dir.create({item.path});
            if (!item.path.endsWith('/')) writeNativeFile(QFile::encodeName(dir.path(item.path)), "data");
        }
        bool skipped = false;
        // Deepest first, so a closed folder does not keep its contents from being set.
        for (auto item = c.items.crbegin(); item != c.items.crend(); ++item) {
            const QByteArray path = QFile::encodeName(dir.path(item->path));
            // Only root may give an item to a group it is not in.
            if (item->foreign && ::chown(path.constData(), uid_t(-1), foreignGroup) != 0) skipped = true;
            ASSERT_EQ(::chmod(path.constData(), item->mode), 0);
            if (!item->accessList.isEmpty()) {
                ASSERT_TRUE(setAccessList(dir.path(item->path), item->accessList));
            }
        }
        if (skipped) continue;
        QList<QUrl> urls;
        for (const QString& name : c.packed) urls.append(at(dir, name));
        const mode_t before = ::umask(c.umask);
        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(urls);
        ::umask(before);
        ASSERT_TRUE(outcome.archive.has_value()) << (outcome.error ? outcome.error->message.toStdString() : "");
        struct stat facts {};
        ASSERT_EQ(::stat(nativePath(*outcome.archive).constData(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 07777, c.expected) << "gave " << std::oct << (facts.st_mode & 07777);
        EXPECT_EQ(facts.st_gid, ::getegid());
        EXPECT_EQ(outcome.privacy, c.privacy.contains("%1") ? c.privacy.arg(ownGroup) : c.privacy);
        for (const Item& item : c.items)
            ::chmod(QFile::encodeName(dir.path(item.path)).constData(), item.path.endsWith('/') ? 0755 : 0644);
    }
}

// A folder whose default access list names someone gives the archive made in it that list.
// Where the list cannot be taken off again (bindfs, which here lets access lists be read but not
// changed), the archive is its owner's alone, its mask lending the named person nothing, and the
// status says why, though the folder's list and the file would let the group and others read it.
TEST(Compression, AnAccessListTheArchiveCannotShedLeavesItPrivate) {
    QTemporaryDir below, mounted;
    const QByteArray under = QFile::encodeName(below.path());
    writeNativeFile(under + "/open.txt", "data");
    ASSERT_EQ(::chmod((under + "/open.txt").constData(), 0644), 0);
    ASSERT_EQ(::chmod(under.constData(), 0755), 0);
    ASSERT_TRUE(setAccessList(below.path(), "d:u:61003:rwx"));
    const std::optional<QByteArray> text = inPrivateMounts([&]() -> std::optional<QByteArray> {
        const BindfsMount fuse(under, QFile::encodeName(mounted.path()), {"--xattr-ro"});
        if (!fuse) return std::nullopt;
        const ExplorerCompression::Outcome outcome =
            ExplorerCompression::createArchive({QUrl::fromLocalFile(mounted.path() + "/open.txt")});
        if (!outcome.archive) return "no archive: " + (outcome.error ? outcome.error->message.toUtf8() : QByteArray());
        struct stat facts {};
        if (::stat((under + "/open.txt.zip").constData(), &facts) != 0) return QByteArray("no open.txt.zip below");
        return QByteArray::number(facts.st_mode & 0777, 8) + ' ' + outcome.privacy.toUtf8();
    });
    if (!text) GTEST_SKIP() << "bindfs needs FUSE and the right to mount";
    EXPECT_EQ(text->toStdString(),
              "600 only you can open it, as the access list its folder gave it could not be removed (Permission denied)");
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
    const quint64 listings = window.listingsMade;
    window.compressAction();
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.status->text(), "Compressing 1 item\u2026");
    window.compressAction();
    EXPECT_EQ(Dialogs::beepCount(), 1) << "a second compression while one runs beeps";
    // Its completion runs on this thread, so the window is still busy here, and says with what.
    EXPECT_FALSE(window.windowShouldClose());
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Compression in progress");
    EXPECT_EQ(recorded("alert")[0].text, "Wait for the current compression to finish before closing this window.");
    finish();
    EXPECT_EQ(window.status->text(), "Created A.txt.zip \u00B7 Ctrl+Z to undo");
    EXPECT_EQ(f.selectedNames(), QStringList{"A.txt.zip"});
    // Its row is taken in: the folder, of thousands of items compressed say, is not listed again.
    EXPECT_EQ(window.listingsMade, listings);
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

// A folder holding a private file and a dozen FIFOs: the status says the archive is private and
// why, and one alert after it lists what was left out, the first few by name.
TEST_F(CompressCommand, WhatWasLeftOutAndWhyTheArchiveIsPrivateAreSaid) {
    f.dir.create({"Project/", "Project/plan.txt"});
    ASSERT_EQ(::chmod(QFile::encodeName(f.dir.path("Project/plan.txt")).constData(), 0600), 0);
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(::mkfifo(QFile::encodeName(f.dir.path(QString("Project/pipe%1").arg(i, 2, 10, QChar('0')))).constData(), 0644), 0);
    window.refresh();
    f.select({"Project"});
    const mode_t before = ::umask(022);
    window.compressAction();
    finish();
    ::umask(before);
    EXPECT_EQ(window.status->text(),
              "Created Project.zip \u00B7 only you can open it, as some of its items are private \u00B7 Ctrl+Z to undo");
    EXPECT_EQ(f.selectedNames(), QStringList{"Project.zip"});
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Some items could not be archived");
    QStringList lines = recorded("alert")[0].text.split('\n');
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.takeLast(), "3 more named pipes, sockets and devices were left out.");
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QRegularExpression("^\u201CProject/pipe[0-9]{2}\u201D is a named pipe and was left out\\.$")))
            << line.toStdString();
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
