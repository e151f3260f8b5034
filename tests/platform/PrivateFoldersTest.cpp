#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "common/PrivateWorld.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "media/MediaDecoder.h"
#include "phone/PhoneWorkFolders.h"
#include "platform/NativePath.h"
#include "platform/PrivateFolders.h"
#include "platform/ProcessOwner.h"
#include "platform/WorkRecord.h"

namespace {

// Points the temporary directory at a folder of the test for one scope.
struct TemporaryDirectory {
    QByteArray before = qgetenv("TMPDIR");
    explicit TemporaryDirectory(const QString& path) { qputenv("TMPDIR", QFile::encodeName(path)); }
    ~TemporaryDirectory() {
        if (before.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", before);
    }
};

// The items this process's record names as unfinished.
QList<WorkRecord::Item> recordedByThisProcess() {
    QFile file(QFile::decodeName(WorkRecord::folder() + '/' + WorkRecord::ownFileName()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const std::optional<WorkRecord::Record> record = WorkRecord::parse(file.readAll());
    if (!record || record->owner != WorkRecord::currentOwner()) return {};
    return record->open;
}

// Leaves a record as a process of `stamp` on this host, boot and pid namespace would have.
void leaveRecord(const ProcessStamp& stamp, const QList<QByteArray>& items) {
    WorkRecord::Record record{*WorkRecord::currentOwner(), {}};
    record.owner.process = stamp;
    for (const QByteArray& path : items) record.open.append(WorkRecord::itemAt(path).value_or(WorkRecord::Item{}));
    ASSERT_FALSE(createFolders(WorkRecord::folder(), 0700));
    const QByteArray file = WorkRecord::folder() + '/' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + ".record";
    QFile out(QFile::decodeName(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(WorkRecord::format(record));
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void write(const QString& path, const QByteArray& contents) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

// The stamp of a process that ran and has ended.
ProcessStamp endedProcess() {
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    child.waitForStarted();
    const ProcessStamp stamp = stampOfProcess(child.processId()).value_or(ProcessStamp{});
    child.kill();
    child.waitForFinished();
    return stamp;
}

}  // namespace

// The media copies and the phone's work folders are private and name this process as their maker.
TEST(PrivateFolders, WorkFoldersArePrivateAndRecordTheirMaker) {
    TestDir dir;
    const TemporaryDirectory temporary(dir.path());
    MediaScratch::removeAll();
    const QUrl copy = MediaScratch::newFile("TarnAudio", "wav").value_or(QUrl());
    const PhoneWorkFolder phone = makePhoneWorkFolder("Tarnwell-Phone-");
    ASSERT_FALSE(phone.error);
    const PrivateFolders::Made made = PrivateFolders::make("Tarnwell-Drag-");
    ASSERT_FALSE(made.error);
    for (const QString& folder : {QFileInfo(copy.toLocalFile()).path(), phone.url.toLocalFile(), QFile::decodeName(made.path)}) {
        EXPECT_EQ(QFileInfo(folder).path(), dir.path()) << folder.toStdString();
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("Tarnwell-")) << folder.toStdString();
        // The same item: its times change as it fills.
        const WorkRecord::Item now = WorkRecord::itemAt(QFile::encodeName(folder)).value_or(WorkRecord::Item{});
        const QList<WorkRecord::Item> recorded = recordedByThisProcess();
        EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [&](const WorkRecord::Item& item) {
            return item.path == now.path && item.device == now.device && item.inode == now.inode;
        })) << folder.toStdString();
        struct stat facts {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_TRUE(PrivateFolders::removeAbandoned().isEmpty()) << "this process still runs";
    EXPECT_EQ(PrivateFolders::makeAt(made.path)->code, EEXIST);
    MediaScratch::removeAll();
}

// Only a folder the record names, that is still the folder made, of a process that has ended
// goes, with all it holds; links are removed as links and never followed.
TEST(PrivateFolders, AStartRemovesOnlyTheRecordedFoldersOfEndedMakers) {
    TestDir dir({"tmp/", "outside/", "outside/keep.txt"});
    const QString tmp = dir.path("tmp");
    const ProcessStamp dead = endedProcess();
    QProcess running;
    running.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    const ProcessStamp alive = stampOfProcess(running.processId()).value_or(ProcessStamp{});

    // Named as the program names them: a prefix and a UUID.
    const auto made = [&](const QString& prefix) {
        const QString name = prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        EXPECT_TRUE(QDir().mkpath(tmp + "/" + name + "/inner"));
        write(tmp + "/" + name + "/inner/file.txt", "data");
        return QFile::encodeName(tmp + "/" + name);
    };
    const QByteArray ended = made("Tarnwell-Media-"), ofRunning = made("Tarnwell-Phone-"), notRecorded = made("Tarnwell-QA-");
    const QByteArray own = QFile::encodeName(tmp + "/Tarnwell-Phone-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    ASSERT_FALSE(PrivateFolders::makeAt(own));
    // A dead maker's folder holding links out of it: the links go, what they point at stays.
    ASSERT_TRUE(QFile::link(dir.path("outside"), QFile::decodeName(ended) + "/folder-link"));
    ASSERT_TRUE(QFile::link(dir.path("outside/keep.txt"), QFile::decodeName(ended) + "/file-link"));
    // A recorded folder that is a link to another folder by now.
    const QByteArray swapped = made("Tarnwell-Link-");
    leaveRecord(dead, {ended, swapped});
    leaveRecord(alive, {ofRunning});
    ASSERT_TRUE(QDir(QFile::decodeName(swapped)).removeRecursively());
    ASSERT_TRUE(QFile::link(dir.path("outside"), QFile::decodeName(swapped)));

    EXPECT_EQ(PrivateFolders::removeAbandoned(QFile::encodeName(tmp)), QList<QByteArray>{ended});
    for (const QByteArray& kept : {ofRunning, notRecorded}) EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(kept) + "/inner/file.txt")) << kept.constData();
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(own))) << "this process runs";
    EXPECT_TRUE(QFileInfo(QFile::decodeName(swapped)).isSymLink());
    EXPECT_EQ(QDir(dir.path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"keep.txt"}));

    running.kill();
    running.waitForFinished();
    EXPECT_EQ(PrivateFolders::removeAbandoned(QFile::encodeName(tmp)), QList<QByteArray>{ofRunning})
        << "its maker has ended now";
}

// The program itself sweeps as it starts: a media copy's folder whose maker has ended goes, one
// of a maker still running stays.
TEST(PrivateFolders, TheProgramsStartRemovesTheFoldersOfEndedRuns) {
    TestDir dir({"tmp/", "world/home/", "world/config/", "world/data/", "world/cache/", "world/runtime/"});
    ::chmod(QFile::encodeName(dir.path("world/runtime")).constData(), 0700);
    QProcess running;
    running.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    const QString ended = dir.path("tmp/Tarnwell-Media-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QString ofRunning = dir.path("tmp/Tarnwell-Media-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    for (const QString& folder : {ended, ofRunning}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        write(folder + "/song.mp3", "ID3");
    }
    leaveRecord(endedProcess(), {QFile::encodeName(ended)});
    leaveRecord(stampOfProcess(running.processId()).value_or(ProcessStamp{}), {QFile::encodeName(ofRunning)});

    QProcessEnvironment environment = privateWorldEnvironment(dir.path("world"));
    environment.insert("TMPDIR", dir.path("tmp"));
    // The records this test left are where the program looks for them.
    const QByteArray records = WorkRecord::folder();
    environment.insert("XDG_STATE_HOME", QFile::decodeName(records.left(records.size() - int(strlen("/tarnwell/work")))));
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(TARNWELL_PATH, {dir.path("world/home")});
    ASSERT_TRUE(program.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(ended); }, 10000))
        << program.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(ofRunning + "/song.mp3"));
    program.kill();
    program.waitForFinished(5000);
    running.kill();
    running.waitForFinished();
}

