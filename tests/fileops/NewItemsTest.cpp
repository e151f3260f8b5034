/*
 * Drives the window's commands for a new folder and a new text document against a real temporary
 * folder: the free name, the inline editor or prompt that asks for one, refused names and undo.
 * Each test starts with "New Folder" and notes.txt in a window shown on screen. Answers to prompts
 * are queued with pushTextAnswer before the command runs, and what it said is read back afterwards
 * with recorded. The outcome is judged mostly by listing the folder on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cerrno>
#include <cstring>

#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/Recorded.h"
#include "platform/Trash.h"

namespace {

struct NewItems : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    // Declared after home, so it is destroyed first and the private home outlasts the window.
    ExplorerFixture f{{"New Folder/", "notes.txt"}};
    Explorer& window = *f.window;

    // A fatal failure here keeps the test body from running on a window that is not shown.
    void SetUp() override { ASSERT_TRUE(f.showOnScreen()); }
    // Sorted by character code, so capitals come before small letters: "Q3: plans" stands before
    // "notes.txt". Hidden items are left out.
    QStringList names() const {
        return QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    static QList<Dialogs::Record> alerts() { return recorded("alert"); }
};

TEST_F(NewItems, ANewFolderGetsAFreeNameAndItsNameEditor) {
    // This search would hide a folder called "New Folder (2)", so the command has to clear it.
    window.search->setText("notes");
    window.newFolder();
    EXPECT_EQ(names(), QStringList({"New Folder", "New Folder (2)", "notes.txt"}));
    EXPECT_TRUE(window.search->text().isEmpty()) << "the new folder shows whatever was searched";
    EXPECT_EQ(f.selectedNames(), QStringList({"New Folder (2)"}));
    ASSERT_TRUE(window.renameEditor);
    EXPECT_EQ(window.renameEditor->selectedText(), "New Folder (2)");

    // Making another folder commits the open name first.
    window.renameEditor->setText("Drafts");
    // The open editor still holds "Drafts". Committing it renames "New Folder (2)", which frees
    // that name, and the second new folder takes it again.
    window.newFolder();
    EXPECT_EQ(names(), QStringList({"Drafts", "New Folder", "New Folder (2)", "notes.txt"}));
    ASSERT_TRUE(window.renameEditor);
    // Escape closes the editor and leaves the folder its name, so the last step to undo is the
    // making of the folder.
    QTest::keyClick(window.renameEditor, Qt::Key_Escape);

    // Undo sends the last new folder to the Trash.
    window.undoAction();
    // Only the last step is undone: the folder made and renamed earlier stays.
    EXPECT_EQ(names(), QStringList({"Drafts", "New Folder", "notes.txt"}));
    EXPECT_TRUE(QDir(QFile::decodeName(Trash::homeTrash()) + "/files/New Folder (2)").exists());

    // While the window is busy the command only beeps: the three items stay three.
    window.beginBusy();
    window.newFolder();
    window.endBusy();
    EXPECT_EQ(Dialogs::beepCount(), 1);
    EXPECT_EQ(names().size(), 3);
}

TEST_F(NewItems, ATextDocumentIsNamedInAPromptAndNeverReplacesAnything) {
    // Queued first, because the prompt takes its answer while newTextDocument is running.
    Dialogs::pushTextAnswer(QString("todo.txt"));
    window.newTextDocument();
    ASSERT_TRUE(QFile::exists(f.dir.path("todo.txt")));
    EXPECT_EQ(QFileInfo(f.dir.path("todo.txt")).size(), 0);
    EXPECT_EQ(f.selectedNames(), QStringList({"todo.txt"}));
    // The prompt has already asked for the name, so no inline editor opens.
    EXPECT_FALSE(window.renameEditor);
    ASSERT_FALSE(Dialogs::records().isEmpty());
    EXPECT_EQ(Dialogs::records()[0].title, "New text document");
    EXPECT_EQ(Dialogs::records()[0].initial, "New document.txt");

    // A refused name is said why and asked for again, the prompt holding what was typed
    // (cancelled here); a cancelled prompt makes nothing and says nothing.
    struct Case {
        std::optional<QString> answer;
        QString title, text;
    };
    // An empty title marks the cancelled prompt, which gives one prompt and no alert. Each other
    // answer gives one alert and a second prompt; no answer is queued for that one, so it counts
    // as cancelled and the command ends. The last name breaks no rule but exists already, so its
    // text is the system's own for EEXIST.
    const Case cases[] = {
        {std::nullopt, "", ""},
        {QString(""), "Invalid name", "Enter a name."},
        {QString(".."), "Invalid name",
         QString::fromUtf8("\u201C.\u201D names this folder and \u201C..\u201D the folder above: enter another name.")},
        {QString("sub/x.txt"), "Invalid name", "Enter a name without /."},
        {QString("first line\nsecond line.txt"), "Invalid name",
         "Enter a name without line breaks, tabs or other control characters."},
        {QString("notes.txt"), "Cannot create document", QString::fromLocal8Bit(strerror(EEXIST))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>").toStdString());
        Dialogs::clearRecords();
        Dialogs::pushTextAnswer(c.answer);
        window.newTextDocument();
        const QList<Dialogs::Record> prompts = recorded("text");
        ASSERT_EQ(alerts().size(), c.title.isEmpty() ? 0 : 1);
        ASSERT_EQ(prompts.size(), c.title.isEmpty() ? 1 : 2);
        if (c.title.isEmpty()) continue;
        EXPECT_EQ(alerts()[0].title, c.title);
        EXPECT_EQ(alerts()[0].text, c.text);
        // The case without an answer has left the loop above, so the optional holds a value here.
        EXPECT_EQ(prompts[1].initial, *c.answer) << "the typed name comes back";
    }
    EXPECT_EQ(names(), QStringList({"New Folder", "notes.txt", "todo.txt"}));
    // An emptied or replaced file would have lost its nine bytes.
    EXPECT_EQ(QFileInfo(f.dir.path("notes.txt")).size(), QByteArray("notes.txt").size()) << "left as it was";

    // Mended in the second prompt, the name is taken; a colon is part of a name.
    Dialogs::clearRecords();
    // The answers are used in the order they were queued: the slash is refused with one alert,
    // then the second name is accepted.
    Dialogs::pushTextAnswer(QString("Re: plans/10:30.txt"));
    Dialogs::pushTextAnswer(QString("Re: plans 10:30.txt"));
    window.newTextDocument();
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_TRUE(QFile::exists(f.dir.path("Re: plans 10:30.txt")));
    EXPECT_EQ(f.selectedNames(), QStringList({"Re: plans 10:30.txt"}));

    window.undoAction();
    EXPECT_FALSE(QFile::exists(f.dir.path("Re: plans 10:30.txt")));
    EXPECT_TRUE(QFile::exists(f.dir.path("todo.txt")));
}

// The new folder's name is typed in the inline editor: a refused name stays there, and another
// new folder waits until it is mended or given up.
TEST_F(NewItems, ARefusedFolderNameStaysInItsEditor) {
    window.newFolder();
    ASSERT_TRUE(window.renameEditor);
    QLineEdit* editor = window.renameEditor;
    editor->setText("Q3/Q4");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].text, "Enter a name without /.");
    // The same editor object must still be open with the typed text, not a new one with the old
    // name.
    EXPECT_EQ(window.renameEditor, editor);
    EXPECT_EQ(editor->text(), "Q3/Q4");

    // The command first tries to commit the open name, is refused for the same reason, and so
    // makes nothing.
    window.newFolder();
    EXPECT_EQ(alerts().size(), 2) << "said again";
    EXPECT_EQ(window.renameEditor, editor);
    EXPECT_EQ(names(), QStringList({"New Folder", "New Folder (2)", "notes.txt"})) << "no third folder";

    // A colon is allowed, so Return now renames "New Folder (2)" and closes the editor.
    editor->setText("Q3: plans");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(window.renameEditor);
    EXPECT_EQ(names(), QStringList({"New Folder", "Q3: plans", "notes.txt"}));
}

}  // namespace
