#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cerrno>

#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/Recorded.h"
#include "platform/Trash.h"

namespace {

struct NewItems : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"New Folder/", "notes.txt"}};
    Explorer& window = *f.window;

    void SetUp() override { ASSERT_TRUE(f.showOnScreen()); }
    QStringList names() const {
        return QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    static QList<Dialogs::Record> alerts() { return recorded("alert"); }
};

TEST_F(NewItems, ANewFolderGetsAFreeNameAndItsNameEditor) {
    window.search->setText("notes");
    window.newFolder();
    EXPECT_EQ(names(), QStringList({"New Folder", "New Folder (2)", "notes.txt"}));
    EXPECT_TRUE(window.search->text().isEmpty()) << "the new folder shows whatever was searched";
    EXPECT_EQ(f.selectedNames(), QStringList({"New Folder (2)"}));
    ASSERT_TRUE(window.renameEditor);
    EXPECT_EQ(window.renameEditor->selectedText(), "New Folder (2)");

    // Making another folder commits the open name first.
    window.renameEditor->setText("Drafts");
    window.newFolder();
    EXPECT_EQ(names(), QStringList({"Drafts", "New Folder", "New Folder (2)", "notes.txt"}));
    ASSERT_TRUE(window.renameEditor);
    QTest::keyClick(window.renameEditor, Qt::Key_Escape);

    // Undo sends the last new folder to the Trash.
    window.undoAction();
    EXPECT_EQ(names(), QStringList({"Drafts", "New Folder", "notes.txt"}));
    EXPECT_TRUE(QDir(QFile::decodeName(Trash::homeTrash()) + "/files/New Folder (2)").exists());

    window.beginBusy();
    window.newFolder();
    window.endBusy();
    EXPECT_EQ(Dialogs::beepCount(), 1);
    EXPECT_EQ(names().size(), 3);
}

TEST_F(NewItems, ATextDocumentIsNamedInAPromptAndNeverReplacesAnything) {
    Dialogs::pushTextAnswer(QString("todo.txt"));
    window.newTextDocument();
    ASSERT_TRUE(QFile::exists(f.dir.path("todo.txt")));
    EXPECT_EQ(QFileInfo(f.dir.path("todo.txt")).size(), 0);
    EXPECT_EQ(f.selectedNames(), QStringList({"todo.txt"}));
    EXPECT_FALSE(window.renameEditor);
    ASSERT_FALSE(Dialogs::records().isEmpty());
    EXPECT_EQ(Dialogs::records()[0].title, "New text document");

    struct Case {
        std::optional<QString> answer;
        QString title, text;
    };
    const Case cases[] = {
        {std::nullopt, "", ""},  // cancelled
        {QString(""), "Invalid name", "Enter a name without / or :."},
        {QString("a:b.txt"), "Invalid name", "Enter a name without / or :."},
        {QString("sub/x.txt"), "Invalid name", "Enter a name without / or :."},
        {QString("notes.txt"), "Cannot create document", QString::fromLocal8Bit(strerror(EEXIST))},
    };
    for (const Case& c : cases) {
        Dialogs::clearRecords();
        Dialogs::pushTextAnswer(c.answer);
        window.newTextDocument();
        ASSERT_EQ(alerts().size(), c.title.isEmpty() ? 0 : 1) << c.answer.value_or("<cancel>").toStdString();
        if (c.title.isEmpty()) continue;
        EXPECT_EQ(alerts()[0].title, c.title);
        EXPECT_EQ(alerts()[0].text, c.text);
    }
    EXPECT_EQ(names(), QStringList({"New Folder", "notes.txt", "todo.txt"}));
    EXPECT_EQ(QFileInfo(f.dir.path("notes.txt")).size(), QByteArray("notes.txt").size()) << "left as it was";

    window.undoAction();
    EXPECT_FALSE(QFile::exists(f.dir.path("todo.txt")));
}

}  // namespace
