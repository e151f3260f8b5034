/*
 * Runs phonewire as a child process against a simulated phone and checks its downloads, uploads
 * and thumbnails from the outside. A test sets up the phone's description, starts a process on it,
 * sends requests as JSON arrays, one to a line, and reads progress lines until the reply that ends
 * them. It then looks at the local folder and at the phone, not at the reply alone. Changes to the
 * phone must be saved before the request that relies on them, and the phone must be reloaded
 * before a test looks for what an upload stored.
 */
#include "PhonewireProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

#include <csignal>

#include "platform/CopyWorkItems.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The marker keeps a file that can't be opened apart from an empty one, so a comparison with
// expected contents fails visibly.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Compact form matters: a request is one line, and the indented form would spread it over several.
// Tests that write to the process directly add the newline themselves.
QByteArray request(std::initializer_list<QString> words) {
    return QJsonDocument(QJsonArray::fromStringList(QStringList(words))).toJson(QJsonDocument::Compact);
}

// Refused names, relative paths, broken transfers and late name clashes all give this same text,
// so the tests also check the folder to see what really happened.
const char* const downloadFailed = "Download failed. Keep the phone unlocked and connected.";
const char* const uploadFailed = "Upload failed. Check the phone and available space.";

// The files of a folder, hidden ones included.
QStringList filesIn(const QString& folder) {
    // Hidden is needed because phonewire's work file starts with a dot, and System because QDir
    // otherwise leaves out broken links and pipes.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A file of 1000 bytes that goes in ten progress steps, with a fault for its next download.
quint32 addBigFile(StandardPhone& standard, const QJsonObject& getFault) {
    const quint32 big = standard.phone.addFileOfSize(standard.internal, phoneRootId, "big.bin", 1000);
    standard.phone.setChunkBytes(100);
    // The 1 limits the fault to a single get, so a second download in the same process can
    // succeed.
    standard.phone.setFault("get", getFault, 1);
    standard.phone.save();
    return big;
}

// Reads lines until a progress line has arrived; true when one did.
bool waitForProgress(ServedPhonewire& wire) {
    for (;;) {
        // The 5 seconds apply to each wait for output, not to the whole call. Lines read here are
        // used up, so a later readReply won't see them.
        while (!wire.process.canReadLine())
            if (!wire.process.waitForReadyRead(5000)) return false;
        if (wire.process.readLine().startsWith("{\"progress\":")) return true;
    }
}

TEST(PhonewireGet, WritesANewFileWithThinnedProgressLines) {
    StandardPhone standard;
    const quint32 big = standard.phone.addFileOfSize(standard.internal, phoneRootId, "big.bin", 1000);
    // 333 steps of 3 bytes make 999, and one last byte makes the 334th.
    standard.phone.setChunkBytes(3);  // 334 callbacks, far more than the lines that go out
    standard.phone.save();
    ServedPhonewire wire(standard.path());

    const QString target = standard.local("big.bin");
    const QList<QByteArray> lines = wire.ask(request({"get", QString::number(big), target}));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(lines.last()).object(), json(R"({"name":"Pixel 7","items":[]})"));
    const QList<QByteArray> progress = lines.mid(0, lines.size() - 1);
    EXPECT_EQ(progress.first(), "{\"progress\":0.003000}");
    EXPECT_EQ(progress.last(), "{\"progress\":1.000000}");
    // Values from 0 to 1 that lie at least 0.01 apart number at most 101, and the closing 1.0 may
    // come sooner than that, which makes 102.
    EXPECT_LE(progress.size(), 102);
    // Starting at -1 lets the first line, 0.003, pass the distance check.
    double previous = -1;
    for (const QByteArray& line : progress) {
        const double value = QJsonDocument::fromJson(line).object().value("progress").toDouble();
        // 1.0 is exempt because the step before it can be as close as 0.999, and the end must be
        // reported all the same.
        EXPECT_TRUE(value - previous >= 0.01 || value == 1.0) << line.constData();
        previous = value;
    }
    EXPECT_EQ(readFile(target), standard.phone.contents(big));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask can only be read by setting it, so it is put back at once. The child inherits it:
    // with 022 the download must have mode 0644, not the private 0600 typical of temporary files.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
}

TEST(PhonewireGet, EmptyFileReportsZeroProgress) {
    StandardPhone standard;
    const quint32 empty = standard.phone.addFile(standard.internal, phoneRootId, "empty", "");
    standard.phone.save();
    ServedPhonewire wire(standard.path());
    const QList<QByteArray> lines = wire.ask(request({"get", QString::number(empty), standard.local("empty")}));
    // One progress line and the reply. With no bytes to count, done divided by total has no value,
    // so zero is expected, and the file must still be created.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.first(), "{\"progress\":0.000000}");
    EXPECT_TRUE(QFileInfo::exists(standard.local("empty")));
}

TEST(PhonewireGet, NeverReplacesOrFollowsWhatIsAlreadyThere) {
    StandardPhone standard;
    ServedPhonewire wire(standard.path());
    const QString existing = standard.local("existing.txt");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const QString link = standard.local("link.txt");
    const QString linkTarget = standard.local("elsewhere.txt");
    // The link dangles on purpose: a check that follows links would report the name as free, and
    // opening it for writing would create elsewhere.txt.
    ASSERT_EQ(::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(link).constData()), 0);

    for (const QString& path : {existing, link}) {
        const QJsonObject reply = wire.reply(request({"get", "4", path}));
        EXPECT_EQ(reply.value("error").toString(), downloadFailed) << path.toStdString();
    }
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_FALSE(QFileInfo::exists(linkTarget)) << "the link was followed";
}

// Downloads and thumbnails go only to absolute paths: a relative one would be written beside
// wherever phonewire was started.
TEST(PhonewireGet, RelativeDestinationsAreRefused) {
    StandardPhone standard;
    const QTemporaryDir working;
    // The process starts in an empty folder of its own, so anything written to a relative path
    // would show up there.
    ServedPhonewire wire(standard.path(), working.path());
    for (const QString& path : {QString("notes.txt"), QString("./notes.txt"), QString("sub/../notes.txt"), QString()})
        EXPECT_EQ(wire.reply(request({"get", "4", path})).value("error").toString(), downloadFailed) << path.toStdString();
    EXPECT_EQ(wire.reply(request({"thumb", "2", "thumb.jpg"})).value("error").toString(), "Could not save thumbnail.");
    EXPECT_TRUE(QDir(working.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The same requests with absolute paths succeed.
    EXPECT_FALSE(wire.reply(request({"get", "4", standard.local("notes.txt")})).contains("error"));
    EXPECT_FALSE(wire.reply(request({"thumb", "2", standard.local("thumb.jpg")})).contains("error"));
}

TEST(PhonewireGet, FailedTransferLeavesNoFileBehind) {
    StandardPhone standard;
    const quint32 big = addBigFile(standard, {{"failAfterBytes", 500}});
    ServedPhonewire wire(standard.path());
    const QString target = standard.local("big.bin");
    const QList<QByteArray> lines = wire.ask(request({"get", QString::number(big), target}));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(lines.last()).object().value("error").toString(), downloadFailed);
    EXPECT_EQ(filesIn(standard.dir.path()), QStringList()) << "neither the file nor its work file is left";
    // The fault was for one request only; the phone was released and opens again.
    EXPECT_FALSE(wire.reply(request({"get", QString::number(big), target})).contains("error"));
    EXPECT_EQ(readFile(target).size(), 1000);
}

TEST(PhonewireGet, EndedMidTransferLeavesNothingUnderTheDestinationName) {
    struct Case {
        int signal;
        bool workFileRemoved;  // SIGKILL gives phonewire no chance; its work file stays hidden
    };
    // ...until the app's next sweep, which finds it in phonewire's record of its work.
    const Case cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGINT, true}, {SIGPIPE, true}, {SIGKILL, false}};
    // Each signal ends its process, so each case gets a new phone, folder and process.
    for (const Case& c : cases) {
        StandardPhone standard;
        const quint32 big = addBigFile(standard, {{"hangAfterBytes", 500}});
        ServedPhonewire wire(standard.path());
        const QString target = standard.local("big.bin");
        wire.process.write(request({"get", QString::number(big), target}) + '\n');
        // The transfer hangs at byte 500 of 1000, so once a progress line is seen the signal is
        // sure to arrive before the download can finish.
        ASSERT_TRUE(waitForProgress(wire)) << c.signal;
        ::kill(pid_t(wire.process.processId()), c.signal);
        ASSERT_TRUE(wire.process.waitForFinished(5000)) << c.signal;
        EXPECT_FALSE(QFileInfo::exists(target)) << "signal " << c.signal;
        const QStringList left = filesIn(standard.dir.path());
        if (c.workFileRemoved) EXPECT_EQ(left, QStringList()) << "signal " << c.signal;
        else EXPECT_TRUE(left.size() == 1 && left.first().startsWith(".Tarnwell-")) << left.join(' ').toStdString();
        // Runs in the test process, as the app's sweep would. It has work to do only after
        // SIGKILL, but the folder must be empty after every signal.
        CopyWorkItems::removeLeftovers();
        EXPECT_EQ(filesIn(standard.dir.path()), QStringList()) << "signal " << c.signal;
    }
}

TEST(PhonewireGet, NeverReplacesWhatAppearedDuringTheTransfer) {
    StandardPhone standard;
    const quint32 big = addBigFile(standard, {{"delayMs", 300}});
    ServedPhonewire wire(standard.path());
    const QString target = standard.local("big.bin");
    wire.process.write(request({"get", QString::number(big), target}) + '\n');
    // QProcess may hold written data in its buffer until it is waited on, and the sleep below runs
    // no event loop, so without this the request might not be sent before the file appears.
    ASSERT_TRUE(wire.process.waitForBytesWritten(5000));
    QThread::msleep(100);  // phonewire has checked the name and is waiting on the phone
    QFile late(target);
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.write("the user's own");
    late.close();
    const QList<QByteArray> lines = wire.readReply();
    // value() gives an empty line if no reply came, where last() on an empty list would be
    // invalid.
    EXPECT_EQ(QJsonDocument::fromJson(lines.value(lines.size() - 1)).object().value("error").toString(), downloadFailed);
    EXPECT_EQ(readFile(target), "the user's own");
    EXPECT_EQ(filesIn(standard.dir.path()), QStringList({"big.bin"}));
}

TEST(PhonewirePut, SendsTheFileItOpened) {
    StandardPhone standard;
    ServedPhonewire wire(standard.path());
    const QString source = standard.local("song.mp3");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300, 'x'));
    file.close();

    // The request names no target file: the phone's copy takes its name, song.mp3, from the end of
    // the source path.
    const QList<QByteArray> lines = wire.ask(request({"put", "65537", "3", source}));
    EXPECT_EQ(QJsonDocument::fromJson(lines.last()).object(), json(R"({"name":"Pixel 7","items":[]})"));
    EXPECT_EQ(lines.first(), "{\"progress\":1.000000}");
    standard.phone.reload();
    const auto sent = standard.phone.find(standard.internal, 3, "song.mp3");
    ASSERT_TRUE(sent);
    EXPECT_EQ(standard.phone.object(*sent)->value("size").toInteger(), 300);
    EXPECT_EQ(standard.phone.contents(*sent), QByteArray(300, 'x'));
}

TEST(PhonewirePut, UnreadableSourceIsAFailureNotAnEmptyFile) {
    StandardPhone standard;
    ServedPhonewire wire(standard.path());
    // The folder is the harder case: on Linux opening it for reading succeeds and only the read
    // fails.
    for (const QString& source : {standard.local("missing.txt"), standard.dir.path()}) {
        const QJsonObject reply = wire.reply(request({"put", "65537", "3", source}));
        EXPECT_EQ(reply.value("error").toString(), uploadFailed) << source.toStdString();
    }
    standard.phone.reload();
    EXPECT_TRUE(standard.phone.children(standard.internal, 3).empty());
}

TEST(PhonewirePut, RefusesSourcesThatAreNotTheRegularFileTheySeemToBe) {
    StandardPhone standard;
    const QString fifo = standard.local("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString source;
        const char* what;
    };
    const Case cases[] = {
        {fifo, "a named pipe with no writer (opening it waited forever)"},
        {"/proc/version", "a file of size 0 that yields bytes"},
        {"/sys/kernel/uevent_seqnum", "a file of size 4096 that yields a few bytes"},
    };
    ServedPhonewire wire(standard.path());
    for (const Case& c : cases) {
        // /proc or /sys may be absent where the tests run. The pipe was made above, so that case
        // always runs.
        if (!QFileInfo::exists(c.source)) continue;
        const QJsonObject reply = wire.reply(request({"put", "65537", "3", c.source}));
        // The phone may add what it saw ("Source ended early") to the sentence.
        EXPECT_TRUE(reply.value("error").toString().startsWith("Upload failed. ")) << c.what;
    }
    standard.phone.reload();
    EXPECT_TRUE(standard.phone.children(standard.internal, 3).empty()) << "no cut-short copy stays on the phone";
    EXPECT_EQ(wire.reply(R"(["scan"])"), json(R"({"name":"Android USB"})")) << "phonewire is still answering";
}

TEST(PhonewirePut, FailureNamesTheErrorStackTexts) {
    StandardPhone standard;
    // The phone's own texts replace the usual advice: both are joined with a space after "Upload
    // failed."
    standard.phone.setFault("put", {{"errors", QJsonArray{"PTP Store Full", "Transfer stopped."}}}, 1);
    standard.phone.save();
    ServedPhonewire wire(standard.path());
    const QString source = standard.local("a.txt");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a");
    file.close();
    EXPECT_EQ(wire.reply(request({"put", "65537", "3", source})).value("error").toString(),
              "Upload failed. PTP Store Full Transfer stopped.");
}

TEST(PhonewireThumb, WritesTheThumbnailInPlace) {
    StandardPhone standard;
    ServedPhonewire wire(standard.path());
    const QString target = standard.local("thumb.jpg");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // These 18 bytes are longer than the 9 of the new thumbnail, so writing over them without
    // cutting the file would leave "THUMBNAILthumbnail". Unlike get, thumb does replace an
    // existing file.
    old.write("an older thumbnail");
    old.close();
    EXPECT_EQ(wire.reply(request({"thumb", "2", target})), json(R"({"name":"Pixel 7","items":[]})"));
    EXPECT_EQ(readFile(target), "THUMBNAIL");
    EXPECT_EQ(QDir(standard.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"thumb.jpg"}))
        << "no work file is left beside it";
}

}  // namespace
