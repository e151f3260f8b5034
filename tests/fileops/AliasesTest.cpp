#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/ExplorerAliases.h"
#include "fileops/Recorded.h"
#include "platform/NativePath.h"
#include "platform/Trash.h"

namespace {

struct Aliases : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"notes.txt", "Photos/", "one/notes.txt", "two/notes.txt", "into/"}};
    Explorer& window = *f.window;

    QUrl at(const QString& relative) const { return QUrl::fromLocalFile(f.dir.path(relative)); }
    void make(const QList<QUrl>& urls, const std::optional<QUrl>& folder = std::nullopt) {
        window.createAliases(urls, folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
    }
    QStringList aliases(const QString& folder = {}) const {
        return QDir(f.dir.path(folder)).entryList({"*.alias"}, QDir::AllEntries | QDir::System, QDir::Name);
    }
    QString target(const QString& relative) const {
        return QFileInfo(f.dir.path(relative)).symLinkTarget();
    }
};

TEST_F(Aliases, AreLinksNamedAfterTheirItemsAndNumberedWhenTaken) {
    make({at("notes.txt")});
    make({at("notes.txt")});
    make({at("notes.txt")});
    EXPECT_EQ(aliases(), QStringList({"notes.txt - Shortcut (2).alias", "notes.txt - Shortcut (3).alias",
                                      "notes.txt - Shortcut.alias"}));
    EXPECT_EQ(target("notes.txt - Shortcut.alias"), f.dir.path("notes.txt"));
    EXPECT_EQ(window.status->text(), "1 shortcuts created");

    // Two items of one name in one command; a folder's alias is a link, not a folder.
    make({at("one/notes.txt"), at("two/notes.txt"), at("Photos")}, at("into"));
    EXPECT_EQ(aliases("into"), QStringList({"Photos - Shortcut.alias", "notes.txt - Shortcut (2).alias",
                                            "notes.txt - Shortcut.alias"}));
    EXPECT_EQ(target("into/notes.txt - Shortcut.alias"), f.dir.path("one/notes.txt"));
    EXPECT_EQ(target("into/notes.txt - Shortcut (2).alias"), f.dir.path("two/notes.txt"));
    struct stat facts {};
    ASSERT_EQ(::lstat(QFile::encodeName(f.dir.path("into/Photos - Shortcut.alias")).constData(), &facts), 0);
    EXPECT_TRUE(S_ISLNK(facts.st_mode));
    EXPECT_EQ(window.status->text(), "3 shortcuts created");

    // Undo moves the three new links to the Trash and leaves the items alone.
    window.undoAction();
    EXPECT_TRUE(aliases("into").isEmpty());
    EXPECT_TRUE(QFile::exists(f.dir.path("one/notes.txt")));
    EXPECT_TRUE(QFileInfo(f.dir.path("Photos")).isDir());
    EXPECT_EQ(QDir(QFile::decodeName(Trash::homeTrash()) + "/files").entryList({"*.alias"}, QDir::AllEntries | QDir::System).size(), 3);
}

TEST_F(Aliases, AVanishedItemIsReportedAndTheOthersAreMade) {
    ASSERT_TRUE(QFile::remove(f.dir.path("one/notes.txt")));
    make({at("one/notes.txt"), at("Photos")});
    EXPECT_EQ(aliases(), QStringList{"Photos - Shortcut.alias"});
    EXPECT_EQ(window.status->text(), "1 shortcuts created");
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Some shortcuts could not be created");
    EXPECT_EQ(recorded("alert")[0].text, "notes.txt: " + QString::fromLocal8Bit(strerror(ENOENT)));

    // When every item fails, the earlier undo stays.
    make({at("one/notes.txt")});
    EXPECT_EQ(window.status->text(), "0 shortcuts created");
    window.undoAction();
    EXPECT_TRUE(aliases().isEmpty()) << "the undo of the first command ran";

    // Nothing is left in the temporary folder.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"Tarnwell-alias-*"}, QDir::AllEntries | QDir::System).isEmpty());
}

// A name that is not UTF-8 keeps every byte in its alias's name and in the link's target.
TEST_F(Aliases, NamesThatAreNotTextKeepTheirBytes) {
    const QByteArray folder = QFile::encodeName(f.dir.path());
    for (const QByteArray name : {QByteArray("latin1-\xe9t\xe9.txt"), QByteArray("\xff"), QByteArray("lone\x80")}) {
        writeNativeFile(folder + '/' + name, name);
        const QList<QByteArray> expected = {name + " - Shortcut.alias", name + " - Shortcut (2).alias"};
        for (const QByteArray& alias : expected) {
            const AliasOutcome made = makeAlias(urlFromNativePath(folder + '/' + name), urlFromNativePath(folder));
            ASSERT_TRUE(made.alias) << name.toHex().constData();
            EXPECT_EQ(nativeName(*made.alias), alias);
            EXPECT_EQ(readNativeFile(folder + '/' + alias), name) << "the link leads to the item";
        }
        for (const QByteArray& item : expected + QList<QByteArray>{name}) ::unlink((folder + '/' + item).constData());
    }
}

// An item whose name takes all 255 bytes: its aliases' names give way in the item's part and
// keep " - Shortcut", the number and ".alias".
TEST_F(Aliases, AliasesOfTheLongestNamesFit) {
    const QString name = QString(127, QChar(0xE9)) + "a";
    f.dir.create({name});
    for (const QString& alias : {QString(119, QChar(0xE9)) + " - Shortcut.alias", QString(117, QChar(0xE9)) + " - Shortcut (2).alias"}) {
        const AliasOutcome made = makeAlias(at(name), at({}));
        ASSERT_TRUE(made.alias) << (made.error ? made.error->message.toStdString() : std::string());
        EXPECT_EQ(made.alias->toLocalFile(), f.dir.path(alias));
        EXPECT_EQ(target(alias), f.dir.path(name));
    }
}

}  // namespace
