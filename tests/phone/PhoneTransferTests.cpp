/*
 * Sends files and folders to a simulated phone and brings them back, then checks bytes, names,
 * dates, progress and error messages. The fixture's upload() and download() start a transfer, let
 * go of their engine and run the main loop until the done callback has filled an Outcome. What the
 * phone holds is read through a phonewire listing or from the phone fixture, which the tests
 * reload() after a transfer and save() after a change. A transfer that stops midway is expected to
 * keep the items already finished and to overwrite nothing.
 */
#include "phone/PhoneTransfer.h"

#include "SimulatedPhoneTest.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "platform/NativePath.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Has a space and letters outside ASCII. Their code units lie above the Latin ones, so this name
// comes last in a sorted listing.
const QString arabicName = QString::fromUtf8("ملاحظات السفر.txt");

// Returns a marker instead of an empty array when the file cannot be opened, so a missing file
// does not pass for an empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Every item below `root` as "relative/path" (folders with a trailing "/"), hidden ones too.
QStringList tree(const QString& root) {
    QStringList items;
    // QDir::System brings in what Qt otherwise leaves out, such as dangling links and FIFOs, so a
    // stray item of that kind shows up in a comparison too.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // isDir() follows links, so a link to a folder is sorted out by isSymLink() and gets no
        // trailing slash.
        items << QDir(root).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? "/" : "");
    }
    items.sort();
    return items;
}

// Drops an item when its own name or a folder above it starts with a dot: ".part" goes by the
// first test, "a/.b/c" by the second.
QStringList visible(const QStringList& items) {
    QStringList shown;
    for (const QString& item : items)
        if (!item.startsWith('.') && !item.contains("/.")) shown << item;
    return shown;
}

QUrl local(const QString& path) { return urlFromNativePath(QFile::encodeName(path)); }

// How one transfer ended. No message means success, but there is none before the end either, so
// `finished` is what tells a transfer still running from one that worked.
struct Outcome {
    std::optional<QString> message;
    bool finished = false;
    std::vector<double> progress;
};

class PhoneTransferTest : public SimulatedPhoneTest {
protected:
    // The root item is built by hand and needs the storage id, so it comes after addStorage(). A
    // test that changes the phone later has to call phone.save() again for phonewire to serve the
    // change.
    void SetUp() override {
        internal = phone.addStorage("Internal shared storage");
        existing = phone.addFolder(internal, phoneRootId, "Existing");
        phone.addFile(internal, existing, "inside.txt", "keep me");
        usePhone();
        root = PhoneItem(phoneRootId, internal, "Internal shared storage", true, 0);
    }

    // Runs one upload to its end. The callbacks share the Outcome with the caller, so a second
    // call of done still finds it alive and is reported as a failure instead of writing to a dead
    // local.
    std::shared_ptr<Outcome> upload(const QList<QUrl>& sources, const PhoneItem& folder) {
        auto run = std::make_shared<Outcome>();
        auto engine = PhoneTransfer::create();
        engine->progress = [run](double value) { run->progress.push_back(value); };
        engine->upload(sources, folder, [run](const std::optional<QString>& message) {
            EXPECT_FALSE(run->finished) << "done runs once";
            run->message = message;
            run->finished = true;
        });
        engine.reset();  // the call keeps its engine alive
        waitUntil([&] { return run->finished; });
        return run;
    }

    std::shared_ptr<Outcome> download(const QList<PhoneItem>& items, const QString& folder) {
        auto run = std::make_shared<Outcome>();
        auto engine = PhoneTransfer::create();
        engine->progress = [run](double value) { run->progress.push_back(value); };
        engine->download(items, local(folder), [run](const std::optional<QString>& message) {
            EXPECT_FALSE(run->finished) << "done runs once";
            run->message = message;
            run->finished = true;
        });
        engine.reset();
        waitUntil([&] { return run->finished; });
        return run;
    }

    // The items of a phone folder as phonewire lists them.
    QList<PhoneItem> listing(quint32 folder) {
        std::optional<PhoneReply> reply;
        // The words are the storage id and the folder id. The answer comes through the main loop,
        // so the caller's stack has to stay here until it is in, because the callback writes to a
        // local.
        PhoneBridge::run({QString::number(internal), QString::number(folder)}, {},
                         [&](const PhoneReply& answer) { reply = answer; });
        waitUntil([&] { return reply.has_value(); });
        EXPECT_FALSE(reply->error);
        return reply->items.value_or(QList<PhoneItem>());
    }

    // Gives the item as phonewire reports it, modification time included, which an item built by
    // hand would lack. ADD_FAILURE is used because FAIL would return void from a function that has
    // a value to return; the default item only lets the test go on to its end.
    PhoneItem listed(quint32 folder, const QString& name) {
        for (const PhoneItem& item : listing(folder))
            if (item.name == name) return item;
        ADD_FAILURE() << "no " << name.toStdString() << " on the phone";
        return {};
    }

    QStringList phoneNames(quint32 folder) {
        QStringList found;
        for (const PhoneItem& item : listing(folder)) found << item.name;
        found.sort();
        return found;
    }

    quint32 internal = 0;
    quint32 existing = 0;
    PhoneItem root;
};

TEST_F(PhoneTransferTest, TreesGoUpAndComeBackWithExactBytes) {
    TestDir source;
    QByteArray binary(200000, '\0');
    // The 7 alone would repeat every 256 bytes; i / 300 makes the pattern drift. Byte 0 is 0, byte
    // 256 is 1792 mod 256 = 0 again, but byte 512 is 3585 mod 256 = 1, so a 512-byte block sent
    // twice or left out changes the contents.
    for (int i = 0; i < binary.size(); ++i) binary[i] = char(i * 7 + i / 300);
    static const char awkward[] = "\xef\xbb\xbfnotes\r\n\0tail";  // a byte-order mark, CR LF and NUL
    // The length is passed because the text has a NUL inside, where a plain conversion would stop.
    // sizeof counts 16 with the terminator, so 15 bytes go in, and ten of the binary ones follow:
    // 25 in all.
    writeFile(source.path("Trip/" + arabicName), QByteArray(awkward, sizeof awkward - 1) + binary.left(10));
    writeFile(source.path("Trip/.hidden"), "hidden");
    writeFile(source.path("Trip/photos/big.bin"), binary);
    QDir().mkpath(source.path("Trip/empty"));
    writeFile(source.path("top.txt"), "top");

    const auto up = upload({local(source.path("Trip")), local(source.path("top.txt"))}, root);
    // The message is dereferenced only when the assertion fails, which is exactly when it holds a
    // value.
    ASSERT_FALSE(up->message) << up->message->toStdString();
    // Each of the four files starts its progress at exactly 0, then runs up to 1.
    EXPECT_EQ(std::count(up->progress.begin(), up->progress.end(), 0.0), 4);
    // The four are the Arabic-named file, .hidden, big.bin and top.txt; the folders, the empty one
    // included, report no progress.
    EXPECT_EQ(std::count(up->progress.begin(), up->progress.end(), 1.0), 4);
    EXPECT_EQ(up->progress.front(), 0.0);

    phone.reload();
    const quint32 trip = phone.find(internal, phoneRootId, "Trip").value();
    EXPECT_EQ(phoneNames(trip), QStringList({".hidden", "empty", "photos", arabicName}));
    EXPECT_TRUE(phone.children(internal, phone.find(internal, trip, "empty").value()).empty());
    EXPECT_EQ(phone.contents(phone.find(internal, trip, arabicName).value()), readAll(source.path("Trip/" + arabicName)));

    TestDir back;
    const auto down = download({listed(phoneRootId, "Trip"), listed(phoneRootId, "top.txt")}, back.path());
    ASSERT_FALSE(down->message) << down->message->toStdString();
    EXPECT_EQ(std::count(down->progress.begin(), down->progress.end(), 0.0), 4);
    EXPECT_EQ(tree(back.path()), tree(source.path())) << "no work file is left over";
    for (const QString& file : {"Trip/" + arabicName, QString("Trip/.hidden"), QString("Trip/photos/big.bin"), QString("top.txt")}) {
        EXPECT_EQ(readAll(back.path(file)), readAll(source.path(file))) << file.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(back.path(file)).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0111, 0u) << file.toStdString() << " must not be executable";
    }

    const auto again = upload({local(source.path("Trip"))}, root);
    EXPECT_EQ(again->message, QString("An item with that name already exists. Nothing was overwritten."))
        << "a folder sent twice is refused the second time";
}

TEST_F(PhoneTransferTest, UploadChecksEveryTopLevelNameBeforeSendingAnything) {
    // Existing and existing are two folders here, which needs a local file system that tells
    // letter case apart.
    TestDir source({"new.txt", "Existing/mine.txt", "existing/other.txt"});
    // new.txt is free on the phone and comes first in the list, so it would have gone up if names
    // were checked one by one while sending.
    const auto clash = upload({local(source.path("new.txt")), local(source.path("Existing"))}, root);
    EXPECT_EQ(clash->message, QString("An item with that name already exists. Nothing was overwritten."));
    EXPECT_EQ(phoneNames(phoneRootId), QStringList{"Existing"}) << "nothing was sent";
    EXPECT_EQ(phoneNames(existing), QStringList{"inside.txt"});
    EXPECT_TRUE(clash->progress.empty());

    const auto otherCase = upload({local(source.path("existing"))}, root);
    EXPECT_FALSE(otherCase->message) << "letter case makes another name";
    EXPECT_EQ(phoneNames(phoneRootId), QStringList({"Existing", "existing"}));
}

TEST_F(PhoneTransferTest, UploadStopsAtASourceItCannotSendAndKeepsWhatWent) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        QString message;
    };
    // The link points at a file that exists, so it is refused for being a link and not for
    // dangling. A FIFO has to be recognised before it is opened: opening one for reading blocks
    // until a writer comes.
    const Case cases[] = {
        {"symbolic link", [](const QString& path) { ASSERT_EQ(::symlink("/etc/passwd", QFile::encodeName(path)), 0); },
         "Unsupported or inaccessible source: odd"},
        {"FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); },
         "Only regular files and folders can be sent."},
        {"missing", [](const QString&) {}, "Unsupported or inaccessible source: odd"},
    };
    for (const Case& c : cases) {
        TestDir source({"first.txt", "last.txt"});
        c.make(source.path("odd"));
        // Takes in what the previous case uploaded before save() below writes the phone again.
        // Each case then gets a folder of its own, so its listing shows the files of that run
        // alone.
        phone.reload();
        const PhoneItem folder = PhoneItem(phone.addFolder(internal, phoneRootId, c.what), internal, c.what, true, 0);
        phone.save();
        const auto run = upload({local(source.path("first.txt")), local(source.path("odd")), local(source.path("last.txt"))},
                                folder);
        EXPECT_EQ(run->message, c.message) << c.what;
        EXPECT_EQ(phoneNames(folder.id), QStringList{"first.txt"}) << c.what << ": what came before stays";
    }
    TestDir source;
    // The byte E9 followed by "." is no valid UTF-8. The file is made with open() and its URL from
    // the raw bytes, because a trip through QString would not keep that byte.
    const QByteArray latin1 = QFile::encodeName(source.path()) + "/caf\xe9.txt";
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const auto notText = upload({urlFromNativePath(latin1)}, root);
    EXPECT_TRUE(notText->message && notText->message->startsWith("Unsupported or inaccessible source: "))
        << "a name that is not UTF-8 would reach the phone as another name";
    ::unlink(latin1.constData());  // QTemporaryDir cannot remove a name it cannot decode
}

TEST_F(PhoneTransferTest, DownloadStopsAtTheFirstTakenNameKeepingWhatCame) {
    const quint32 a = phone.addFile(internal, phoneRootId, "a.txt", "phone a");
    const quint32 b = phone.addFile(internal, phoneRootId, "b.txt", "phone b");
    phone.save();
    TestDir target({"b.txt"});
    const QByteArray mine = readAll(target.path("b.txt"));
    // The ids choose what is fetched and the names decide where it lands. a.txt is free and
    // arrives complete; b.txt is taken, so the run ends there with the local file as it was.
    const auto run = download({PhoneItem(a, internal, "a.txt", false, 7), PhoneItem(b, internal, "b.txt", false, 7)},
                              target.path());
    EXPECT_EQ(run->message, QString("b.txt already exists. Nothing was overwritten."));
    EXPECT_EQ(readAll(target.path("a.txt")), "phone a");
    EXPECT_EQ(readAll(target.path("b.txt")), mine);
    EXPECT_EQ(tree(target.path()), QStringList({"a.txt", "b.txt"}));

    // A dangling link holds its name too: writing through it would land elsewhere.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path() + "/elsewhere").constData(),
                        QFile::encodeName(target.path("c.txt")).constData()), 0);
    const auto link = download({PhoneItem(a, internal, "c.txt", false, 7)}, target.path());
    EXPECT_EQ(link->message, QString("c.txt already exists. Nothing was overwritten."));
    // exists() follows links, so this looks for a file created through c.txt at the link's target.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/elsewhere"));
}

// Photos copied off the phone keep their dates: each file and folder, inside folders too, takes
// the modification time the phone lists for it; one the phone keeps none for (MTP's 0) has the
// time of its copy.
TEST_F(PhoneTransferTest, DownloadsKeepThePhonesModificationTimes) {
    const quint32 trip = phone.addFolder(internal, phoneRootId, "Trip", 1400000000);
    phone.addFile(internal, trip, "beach.jpg", "sand", 1500000000);
    // Day 2 and Trip are dated apart from the files inside them, so a folder that took over the
    // time of its contents would be noticed.
    const quint32 day = phone.addFolder(internal, trip, "Day 2", 1450000000);
    phone.addFile(internal, day, "dunes.jpg", "wind", 1262304000);
    phone.addFile(internal, trip, "undated.txt", "when?", 0);
    phone.addFile(internal, phoneRootId, "photo.jpg", "flash", 1600000000);
    phone.save();
    TestDir target;
    // Whole seconds, like the tv_sec it is compared with, so a copy made within this same second
    // still passes.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto run = download({listed(phoneRootId, "Trip"), listed(phoneRootId, "photo.jpg")}, target.path());
    ASSERT_FALSE(run->message) << run->message->toStdString();
    EXPECT_EQ(tree(target.path()), QStringList({"Trip/", "Trip/Day 2/", "Trip/Day 2/dunes.jpg", "Trip/beach.jpg",
                                                "Trip/undated.txt", "photo.jpg"}));
    struct Case {
        QString path;
        qint64 modified;  // 0: the copy's own time
    };
    // The folder rows depend on order: creating beach.jpg inside Trip sets Trip's time to now, so
    // 1400000000 is found only if the folder's time is set after the last item was put into it.
    const Case cases[] = {
        {"photo.jpg", 1600000000}, {"Trip/beach.jpg", 1500000000}, {"Trip/Day 2/dunes.jpg", 1262304000},
        {"Trip/Day 2", 1450000000}, {"Trip", 1400000000},          {"Trip/undated.txt", 0},
    };
    for (const Case& c : cases) {
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(target.path(c.path)).constData(), &info), 0) << c.path.toStdString();
        if (c.modified) EXPECT_EQ(info.st_mtim.tv_sec, c.modified) << c.path.toStdString();
        else EXPECT_GE(info.st_mtim.tv_sec, before) << c.path.toStdString();
    }
}

TEST_F(PhoneTransferTest, PhoneNamesThatWouldLeaveTheFolderAreRefused) {
    TestDir target;
    // The last name is "a", NUL, "b", put together from characters because a string literal would
    // end at the NUL.
    for (const QString& name : {QString(), QString("."), QString(".."), QString("../bad"), QString("a/b"), QString(QChar('a')) + QChar(0) + 'b'}) {
        const auto run = download({PhoneItem(7, internal, name, false, 1)}, target.path());
        EXPECT_EQ(run->message, QString("Invalid phone filename")) << name.toStdString();
    }
    // The same name met inside a folder being downloaded: the folder arrives, nothing escapes it.
    const quint32 folder = phone.addFolder(internal, phoneRootId, "Sneaky");
    phone.addEntry(internal, folder, "..", false, 5);
    phone.save();
    // Sneaky is a valid name, so it is created before the entry inside it is met and refused; that
    // is why the empty folder stays.
    const auto nested = download({PhoneItem(folder, internal, "Sneaky", true, 0)}, target.path());
    EXPECT_EQ(nested->message, QString("Invalid phone filename"));
    EXPECT_EQ(tree(target.path()), QStringList{"Sneaky/"});

    // A dot at the start is refused only when the whole name is "." or "..", and a colon is an
    // ordinary character in a file name here.
    EXPECT_TRUE(PhoneTransfer::valid(".profile"));
    EXPECT_TRUE(PhoneTransfer::valid("a:b"));
    EXPECT_TRUE(PhoneTransfer::valid(arabicName));
}

TEST_F(PhoneTransferTest, FailedDownloadLeavesNoPartFileVisible) {
    const quint32 big = phone.addFileOfSize(internal, phoneRootId, "video.mp4", 300000);
    // With chunks of 10000 bytes, a fault after 100000 strikes about a third of the way through
    // the 300000, when several progress values have already been reported.
    phone.setChunkBytes(10000);
    phone.save();
    struct Case {
        const char* what;
        QJsonObject fault;
        QString message;
    };
    const Case cases[] = {
        {"the phone fails", {{"fail", true}, {"failAfterBytes", 100000}},
         "Download failed. Keep the phone unlocked and connected."},
        {"phonewire dies mid-transfer", {{"exit", true}, {"failAfterBytes", 100000}},
         "Android connection unavailable. Click Refresh to reconnect."},
    };
    for (const Case& c : cases) {
        TestDir target({"other.txt"});
        phone.reload();
        // The 1 limits the fault to one "get": the retry at the end of this test succeeds without
        // the fault being cleared.
        phone.setFault("get", c.fault, 1);
        phone.save();
        const auto run = download({PhoneItem(big, internal, "video.mp4", false, 300000)}, target.path());
        EXPECT_EQ(run->message, c.message) << c.what;
        EXPECT_GT(run->progress.size(), 1u) << c.what << ": the transfer was under way";
        // Hidden leftovers are allowed here, since one of the cases kills phonewire in the middle
        // of its work. The stricter check below covers a failure that phonewire lived to report.
        EXPECT_EQ(visible(tree(target.path())), QStringList{"other.txt"}) << c.what;
    }
    // The work file of a failure the phone reported is gone, hidden or not.
    TestDir target;
    phone.reload();
    phone.setFault("get", {{"fail", true}, {"failAfterBytes", 100000}}, 1);
    phone.save();
    download({PhoneItem(big, internal, "video.mp4", false, 300000)}, target.path());
    EXPECT_TRUE(tree(target.path()).isEmpty());

    const auto retry = download({PhoneItem(big, internal, "video.mp4", false, 300000)}, target.path());
    EXPECT_FALSE(retry->message) << "the next transfer starts a new phonewire";
    EXPECT_EQ(QFileInfo(target.path("video.mp4")).size(), 300000);
}

// With nothing to transfer, done runs inside the call: the flags are read without a turn of the
// main loop. Each flag becomes true only if done ran and brought no message, so a silent return
// and an error both fail.
TEST_F(PhoneTransferTest, EmptyListsCompleteAtOnce) {
    bool uploaded = false, downloaded = false;
    PhoneTransfer::create()->upload({}, root, [&](const std::optional<QString>& m) { uploaded = !m; });
    PhoneTransfer::create()->download({}, local(dir.path()), [&](const std::optional<QString>& m) { downloaded = !m; });
    EXPECT_TRUE(uploaded);
    EXPECT_TRUE(downloaded);
}

}  // namespace
