/*
 * Checks that DragFolders makes private folders for drags and that its sweep removes just the
 * expired ones. The sweep has to find a real folder with a name of the drags' form, holding a
 * record that is no link, names that folder and is over a day old; the table's surviving rows each
 * fail at least one of these conditions. All entries are made first, then a single removeExpired()
 * runs, and both the disk and its returned list are compared with the table. Both tests switch to
 * a private home before asking for location(), which lies in the user's cache.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "platform/DragFolders.h"

namespace {

QString pathOf(const QByteArray& path) { return QFile::decodeName(path); }

// Sets a folder's record back in time by `days`.
void age(const QByteArray& folder, int days) {
    // Only the record is set back and not the folder, so the sweep has to judge age by the record.
    const QByteArray record = folder + '/' + DragFolders::recordName;
    // A day is 86400 seconds, so two days put the record 172800 seconds into the past.
    const time_t then = ::time(nullptr) - days * 86400;
    const struct utimbuf times { then, then };
    ASSERT_EQ(::utime(record.constData(), &times), 0) << record.constData();
}

// Gives a name of the drags' own form, so that a folder bearing it is not spared merely for its
// name. toUpper() applies to the UUID alone and leaves "Drag-" as it is.
QByteArray newName() { return "Drag-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper(); }

}  // namespace

TEST(DragFolders, AreMadePrivateInTheUsersCache) {
    usePrivateHome();
    const DragFolders::Made made = DragFolders::make();
    ASSERT_FALSE(made.error) << made.error->message.toStdString();
    EXPECT_EQ(pathOf(DragFolders::location()), qEnvironmentVariable("XDG_CACHE_HOME") + "/tarnwell");
    EXPECT_TRUE(pathOf(made.path).startsWith(pathOf(DragFolders::location()) + "/Drag-"));
    for (const QByteArray& folder : {DragFolders::location(), made.path}) {
        struct stat facts {};
        // lstat looks at the entry itself, so a link to a private folder would not pass for one.
        // The mask 07777 also rules out setuid, setgid and sticky bits.
        ASSERT_EQ(::lstat(folder.constData(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 07777, 0700u) << folder.constData();
    }
    // Two drags, two folders; the record names its own folder.
    const DragFolders::Made second = DragFolders::make();
    EXPECT_NE(second.path, made.path);
    QFile record(pathOf(made.path) + "/" + DragFolders::recordName);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // The slash in front makes the record match the whole last component: part of the name, an
    // empty record or an added line feed would fail.
    EXPECT_TRUE(made.path.endsWith('/' + record.readAll()));
}

// A start removes what drags left a day or more ago, and nothing that it cannot tell as such.
TEST(DragFolders, TheSweepRemovesOnlyItsOwnFoldersOlderThanADay) {
    usePrivateHome();
    const QByteArray cache = DragFolders::location();
    const TestDir elsewhere;
    struct Case {
        const char* what;
        std::function<QByteArray()> make;  // answers the entry it made in the cache folder
        bool removed;
    };
    // Makes a genuine drag folder with a nested file, so that removing it means going down a tree.
    // With 0 days the record keeps the time it was made.
    const auto made = [](int days) {
        const QByteArray path = DragFolders::make().path;
        QDir().mkpath(pathOf(path) + "/Album/inner");
        QFile file(pathOf(path) + "/Album/inner/photo.jpg");
        file.open(QIODevice::WriteOnly);
        if (days) age(path, days);
        return path;
    };
    // These functions run only when the entries are collected below; they capture by reference, so
    // cache, elsewhere and made must outlive that loop.
    const Case cases[] = {
        {"a drag's folder of two days ago", [&] { return made(2); }, true},
        {"a drag's folder of today", [&] { return made(0); }, false},
        {"a drag's folder of 23 hours ago", [&] {
             const QByteArray path = made(0);
             // age() counts whole days, so the time is set here: 23 hours are 82800 seconds, an
             // hour short of the limit.
             const time_t then = ::time(nullptr) - 23 * 3600;
             const struct utimbuf times { then, then };
             ::utime((path + '/' + DragFolders::recordName).constData(), &times);
             return path;
         }, false},
        {"an old drag folder renamed: its record names another", [&] {
             const QByteArray path = made(2);
             // The new name has the right form and the record is still two days old, which leaves
             // the mismatch between the two as the reason to spare the folder.
             const QByteArray renamed = cache + '/' + newName();
             ::rename(path.constData(), renamed.constData());
             return renamed;
         }, false},
        {"a name the drags never give", [&] {
             const QByteArray path = made(2);
             const QByteArray renamed = cache + "/Drag-photos";
             ::rename(path.constData(), renamed.constData());
             return renamed;
         }, false},
        {"a folder without a record", [&] {
             const QByteArray path = cache + '/' + newName();
             ::mkdir(path.constData(), 0700);
             return path;
         }, false},
        {"a link to an old drag folder elsewhere", [&] {
             const QByteArray target = QFile::encodeName(elsewhere.path()) + '/' + newName();
             ::mkdir(target.constData(), 0700);
             QFile record(pathOf(target) + "/" + DragFolders::recordName);
             record.open(QIODevice::WriteOnly);
             record.write(target.mid(target.lastIndexOf('/') + 1));
             record.close();
             // Ageing comes after the close, since writing the contents out would set the record's
             // time to now again.
             age(target, 2);
             // The link bears its target's name, so name, record and age all fit, and being a link
             // is what must save it.
             const QByteArray link = cache + '/' + target.mid(target.lastIndexOf('/') + 1);
             ::symlink(target.constData(), link.constData());
             return link;
         }, false},
        {"an old folder whose record is a link", [&] {
             const QByteArray path = made(2);
             const QByteArray record = path + '/' + DragFolders::recordName;
             // A rename keeps the record's contents and time, so a sweep that followed the link
             // would find an expired record with the right name.
             const QByteArray aside = QFile::encodeName(elsewhere.path()) + "/record";
             ::rename(record.constData(), aside.constData());
             ::symlink(aside.constData(), record.constData());
             return path;
         }, false},
    };
    QList<QByteArray> entries;
    for (const Case& c : cases) entries.append(c.make());
    const QList<QByteArray> removed = DragFolders::removeExpired();
    for (qsizetype k = 0; k < entries.size(); ++k) {
        // exists() follows links and is false for a dangling one, so isSymLink() is asked too: a
        // link left without its target still counts as present.
        const bool gone = !QFileInfo::exists(pathOf(entries[k])) && !QFileInfo(pathOf(entries[k])).isSymLink();
        EXPECT_EQ(gone, cases[k].removed) << cases[k].what;
        EXPECT_EQ(removed.contains(entries[k]), cases[k].removed) << cases[k].what;
    }
    // The one folder expected is the link's target; the record moved here is a file, which
    // QDir::Dirs does not list.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1) << "nothing followed a link";
}
