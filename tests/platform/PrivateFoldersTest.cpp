#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "media/MediaDecoder.h"
#include "phone/PhoneWorkFolders.h"
#include "platform/NativePath.h"
#include "platform/PrivateFolders.h"
#include "platform/ProcessOwner.h"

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

QByteArray ownerRecord(const QString& folder) {
    QFile record(folder + "/" + PrivateFolders::ownerRecordName);
    return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray("<missing>");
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
        EXPECT_EQ(ownerRecord(folder), currentOwnerTag()) << folder.toStdString();
        struct stat facts {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_TRUE(PrivateFolders::removeAbandoned().isEmpty()) << "this process still runs";
    EXPECT_EQ(PrivateFolders::makeAt(made.path)->code, EEXIST);
    MediaScratch::removeAll();
}

// Only a folder this program made for a process that has ended goes, with all it holds; links
// are removed as links and never followed.
TEST(PrivateFolders, AStartRemovesOnlyTheFoldersOfEndedMakers) {
    TestDir dir({"tmp/", "outside/", "outside/keep.txt", "outside/Tarnwell-Far/"});
    const QString tmp = dir.path("tmp");
    const QByteArray dead = ownerTag(endedProcess());
    QProcess running;
    running.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    const QByteArray alive = ownerTag(stampOfProcess(running.processId()).value_or(ProcessStamp{}));
    const QString record = PrivateFolders::ownerRecordName;

    struct Folder {
        QString name;
        std::optional<QByteArray> record;  // none: no record at all
        bool removed;
    };
    const Folder folders[] = {
        {"Tarnwell-Media-1", dead, true},
        {"Tarnwell-Phone-2", alive, false},
        {"Tarnwell-Phone-3", currentOwnerTag(), false},
        {"Tarnwell-QA-4", std::nullopt, false},
        {"Tarnwell-Odd-5", QByteArray("not a stamp"), false},
        {"Other-6", dead, false},
    };
    for (const Folder& folder : folders) {
        ASSERT_TRUE(QDir().mkpath(tmp + "/" + folder.name + "/inner"));
        write(tmp + "/" + folder.name + "/inner/file.txt", "data");
        if (folder.record) write(tmp + "/" + folder.name + "/" + record, *folder.record);
    }
    // A dead maker's folder holding links out of it: the links go, what they point at stays.
    ASSERT_TRUE(QFile::link(dir.path("outside"), tmp + "/Tarnwell-Media-1/folder-link"));
    ASSERT_TRUE(QFile::link(dir.path("outside/keep.txt"), tmp + "/Tarnwell-Media-1/file-link"));
    // A link named like a work folder, to a folder that looks abandoned, and a record that is a
    // link to a dead maker's stamp: neither counts.
    write(dir.path("outside/Tarnwell-Far") + "/" + record, dead);
    ASSERT_TRUE(QFile::link(dir.path("outside/Tarnwell-Far"), tmp + "/Tarnwell-Link-7"));
    ASSERT_TRUE(QDir().mkpath(tmp + "/Tarnwell-Linked-8"));
    ASSERT_TRUE(QFile::link(dir.path("outside/Tarnwell-Far") + "/" + record, tmp + "/Tarnwell-Linked-8/" + record));
    // A FIFO under the record's name holds nothing up.
    ASSERT_TRUE(QDir().mkpath(tmp + "/Tarnwell-Fifo-9"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp + "/Tarnwell-Fifo-9/" + record).constData(), 0600), 0);

    const QList<QByteArray> removed = PrivateFolders::removeAbandoned(QFile::encodeName(tmp));
    EXPECT_EQ(removed, QList<QByteArray>({QFile::encodeName(tmp + "/Tarnwell-Media-1")}));
    for (const Folder& folder : folders)
        EXPECT_EQ(QFileInfo::exists(tmp + "/" + folder.name), !folder.removed) << folder.name.toStdString();
    EXPECT_TRUE(QFileInfo(tmp + "/Tarnwell-Link-7").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(tmp + "/Tarnwell-Linked-8"));
    EXPECT_TRUE(QFileInfo::exists(tmp + "/Tarnwell-Fifo-9"));
    EXPECT_EQ(QDir(dir.path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"keep.txt", "Tarnwell-Far"}));
    EXPECT_TRUE(QFileInfo::exists(dir.path("outside/Tarnwell-Far") + "/" + record));

    running.kill();
    running.waitForFinished();
    EXPECT_EQ(PrivateFolders::removeAbandoned(QFile::encodeName(tmp)),
              QList<QByteArray>({QFile::encodeName(tmp + "/Tarnwell-Phone-2")}))
        << "its maker has ended now";
}
