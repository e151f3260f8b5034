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
#include "platform/TypeInfo.h"

namespace {

struct Aliases : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"notes.txt", "budget.csv", "Photos/", "one/notes.txt", "two/notes.txt", "into/"}};
    Explorer& window = *f.window;

    QUrl at(const QString& relative) const { return QUrl::fromLocalFile(f.dir.path(relative)); }
    void make(const QList<QUrl>& urls, const std::optional<QUrl>& folder = std::nullopt) {
        window.createAliases(urls, folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(); }, 10000));
    }
    // The links in a folder, by name.
    QStringList links(const QString& folder = {}) const {
        QStringList found;
        for (const QFileInfo& item : QDir(f.dir.path(folder)).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
            if (item.isSymLink()) found << item.fileName();
        return found;
    }
    QString target(const QString& relative) const {
        return QFileInfo(f.dir.path(relative)).symLinkTarget();
    }
};

// A link takes its item's own name where the folder has it free, else "Link to" the name,
// numbered before the extension; a folder's link is a link, not a folder. The status counts them.
TEST_F(Aliases, LinksAreNamedAsTheDesktopNamesLinksAndCounted) {
    make({at("one/notes.txt"), at("two/notes.txt"), at("Photos")}, at("into"));
    EXPECT_EQ(links("into"), QStringList({"Link to notes.txt", "Photos", "notes.txt"}));
    EXPECT_EQ(target("into/notes.txt"), f.dir.path("one/notes.txt"));
    EXPECT_EQ(target("into/Link to notes.txt"), f.dir.path("two/notes.txt"));
    EXPECT_EQ(target("into/Photos"), f.dir.path("Photos"));
    EXPECT_EQ(window.status->text(), "3 links created");

    // Undo moves the three new links to the Trash, the one named as its item among them, and
    // leaves the items alone.
    window.undoAction();
    EXPECT_TRUE(links("into").isEmpty());
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("one/notes.txt"))), "one/notes.txt");
    EXPECT_TRUE(QFileInfo(f.dir.path("Photos")).isDir());
    const QDir trashed(QFile::decodeName(Trash::homeTrash()) + "/files");
    EXPECT_EQ(trashed.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 3);
    EXPECT_TRUE(QFileInfo(trashed.filePath("notes.txt")).isSymLink()) << "the link went, not its item";

    // Into the item's own folder, again and again.
    for (const char* expected : {"Link to notes.txt", "Link to notes (2).txt", "Link to notes (3).txt"}) {
        make({at("notes.txt")});
        EXPECT_TRUE(links().contains(expected)) << expected;
        EXPECT_EQ(target(expected), f.dir.path("notes.txt"));
        EXPECT_EQ(window.status->text(), "1 link created");
    }
}

// With no extension added, the link's row shows its item's type (and, by it, the type's icon).
TEST_F(Aliases, ALinksRowShowsItsItemsType) {
    make({at("budget.csv")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.shownNames().contains("Link to budget.csv"); }, 10000));
    const Entry& link = window.entries[f.rowOf("Link to budget.csv")];
    const Entry& item = window.entries[f.rowOf("budget.csv")];
    EXPECT_TRUE(link.symlink);
    EXPECT_FALSE(item.kind.isEmpty());
    EXPECT_EQ(link.kind, item.kind);
    EXPECT_EQ(TypeInfo::mimeTypeName(link.name()), TypeInfo::mimeTypeName(item.name()));
}

TEST_F(Aliases, AVanishedItemIsReportedAndTheOthersAreMade) {
    ASSERT_TRUE(QFile::remove(f.dir.path("one/notes.txt")));
    make({at("one/notes.txt"), at("Photos")}, at("into"));
    EXPECT_EQ(links("into"), QStringList{"Photos"});
    EXPECT_EQ(window.status->text(), "1 link created");
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "One link could not be created");
    EXPECT_EQ(recorded("alert")[0].text, "notes.txt: " + QString::fromLocal8Bit(strerror(ENOENT)));

    // When every item fails, the earlier undo stays.
    Dialogs::clearRecords();
    make({at("one/notes.txt"), at("two/gone.txt")});
    EXPECT_EQ(window.status->text(), "0 links created");
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Some links could not be created");
    window.undoAction();
    EXPECT_TRUE(links("into").isEmpty()) << "the undo of the first command ran";

    // Nothing is left in the temporary folder.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"Tarnwell-alias-*"}, QDir::AllEntries | QDir::System).isEmpty());
}

// A name that is not UTF-8 keeps every byte in its link's name and in the link's target.
TEST_F(Aliases, NamesThatAreNotTextKeepTheirBytes) {
    const QByteArray folder = QFile::encodeName(f.dir.path());
    struct Case {
        QByteArray name;
        QList<QByteArray> links;
    };
    const Case cases[] = {
        {"latin1-\xe9t\xe9.txt", {"Link to latin1-\xe9t\xe9.txt", "Link to latin1-\xe9t\xe9 (2).txt"}},
        {"\xff", {"Link to \xff", "Link to \xff (2)"}},
        {"lone\x80", {"Link to lone\x80", "Link to lone\x80 (2)"}},
    };
    for (const Case& c : cases) {
        writeNativeFile(folder + '/' + c.name, c.name);
        for (const QByteArray& link : c.links) {
            const AliasOutcome made = makeAlias(urlFromNativePath(folder + '/' + c.name), urlFromNativePath(folder));
            ASSERT_TRUE(made.alias) << c.name.toHex().constData();
            EXPECT_EQ(nativeName(*made.alias), link);
            EXPECT_EQ(readNativeFile(folder + '/' + link), c.name) << "the link leads to the item";
        }
        for (const QByteArray& item : c.links + QList<QByteArray>{c.name}) ::unlink((folder + '/' + item).constData());
    }
}

// An item whose name takes all 255 bytes: its links' names give way in the item's part and keep
// "Link to " and the number.
TEST_F(Aliases, LinksToTheLongestNamesFit) {
    const QString name = QString(127, QChar(0xE9)) + "a";
    f.dir.create({name});
    for (const QString& link : {"Link to " + QString(123, QChar(0xE9)), "Link to " + QString(121, QChar(0xE9)) + " (2)"}) {
        const AliasOutcome made = makeAlias(at(name), at({}));
        ASSERT_TRUE(made.alias) << (made.error ? made.error->message.toStdString() : std::string());
        EXPECT_EQ(made.alias->toLocalFile(), f.dir.path(link));
        EXPECT_EQ(target(link), f.dir.path(name));
    }
}

}  // namespace
