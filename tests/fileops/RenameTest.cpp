#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>

#include <unistd.h>

#include "common/FatVolume.h"
#include "common/PrivateMounts.h"
#include "common/NativeFiles.h"
#include "common/ScopedHome.h"
#include "common/Waiting.h"
#include "explorer/ExplorerFixture.h"
#include "fileops/Recorded.h"
#include "navpane/PinnedStore.h"
#include "platform/NativePath.h"

namespace {

struct Renaming : ::testing::Test {
    ScopedHome home;  // ExplorerFixture moves to a private home; this moves back afterwards
    ExplorerFixture f{{"report.final.pdf", "photos.2024/", "Tool.app/Contents/", ".profile", "taken.txt",
                       "hello.txt"}};
    Explorer& window = *f.window;

    void SetUp() override {
        ASSERT_TRUE(f.showOnScreen());
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        f.window->showHidden = true;
        window.refresh();
    }
    QStringList names() const {
        return QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                            QDir::Name);
    }
    QLineEdit* startWithF2(const QString& name) {
        f.select({name});
        QTest::keyClick(window.table, Qt::Key_F2);
        return window.renameEditor;
    }
    static QList<Dialogs::Record> alerts() { return recorded("alert"); }
    // The name cell's middle, where a click lands on the name rather than the icon.
    QPoint onName(const QString& name) const {
        const QRect cell = window.table->visualRect(window.table->rows()->index(f.rowOf(name), 0));
        return QPoint(cell.left() + 60, cell.center().y());
    }
};

TEST_F(Renaming, TheEditorOpensOverTheNameWithItsStemSelected) {
    struct Case {
        QString name, selectedText;
    };
    const Case cases[] = {
        {"report.final.pdf", "report.final"}, {"photos.2024", "photos.2024"}, {"Tool.app", "Tool"}, {".profile", ".profile"}};
    for (const Case& c : cases) {
        QLineEdit* editor = startWithF2(c.name);
        ASSERT_TRUE(editor) << c.name.toStdString();
        EXPECT_EQ(editor->text(), c.name);
        EXPECT_EQ(editor->selectedText(), c.selectedText);
        EXPECT_EQ(editor->accessibleName(), "Rename " + c.name);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_TRUE(window.table->viewport()->rect().contains(editor->geometry())) << "laid over the row";
        // Escape closes it without renaming.
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_FALSE(window.renameEditor);
    }
    EXPECT_TRUE(names().contains("report.final.pdf"));
    EXPECT_FALSE(window.fileUndo.has_value());
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(Renaming, IconModesOpenTheEditorOverTheTilesName) {
    window.setViewMode(2);
    QLineEdit* editor = startWithF2("report.final.pdf");
    ASSERT_TRUE(editor);
    EXPECT_NE(editor->parentWidget(), window.table->viewport()) << "hosted by the icon view";
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->selectedText(), "report.final");
    editor->setText("report.pdf");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(names().contains("report.pdf"));
}

TEST_F(Renaming, ReturnRenamesAndUndoTakesItBackWithThePins) {
    Defaults::standard().setStringList("pinnedFolders.v1", {f.dir.path("photos.2024")});
    QLineEdit* editor = startWithF2("photos.2024");
    ASSERT_TRUE(editor);
    editor->setText("holiday");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(window.renameEditor);
    EXPECT_TRUE(names().contains("holiday"));
    EXPECT_FALSE(names().contains("photos.2024"));
    EXPECT_EQ(f.selectedNames(), QStringList({"holiday"}));
    EXPECT_TRUE(window.table->hasFocus());
    EXPECT_EQ(Defaults::standard().stringList("pinnedFolders.v1").value_or(QStringList()).join(' '),
              f.dir.path("holiday"));

    window.undoAction();
    EXPECT_TRUE(names().contains("photos.2024"));
    EXPECT_FALSE(names().contains("holiday"));
    EXPECT_EQ(Defaults::standard().stringList("pinnedFolders.v1").value_or(QStringList()).join(' '),
              f.dir.path("photos.2024"));
}

TEST_F(Renaming, UndoLeavesAloneAnItemThatTookTheNewName) {
    QLineEdit* editor = startWithF2("hello.txt");
    ASSERT_TRUE(editor);
    editor->setText("renamed.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    const QByteArray renamed = QFile::encodeName(f.dir.path("renamed.txt"));
    // Another file takes the new name; the renamed one goes elsewhere.
    ASSERT_EQ(::rename(renamed.constData(), QFile::encodeName(f.dir.path("kept.txt")).constData()), 0);
    writeNativeFile(renamed, "other");

    window.undoAction();
    EXPECT_EQ(readNativeFile(renamed), "other") << "the newcomer keeps its name";
    EXPECT_EQ(readNativeFile(QFile::encodeName(f.dir.path("hello.txt"))), "<missing>");
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts().first().title, "Could not undo");
    EXPECT_EQ(alerts().first().text, "\u201Crenamed.txt\u201D is another item than the one renamed, so it was left where it is.");
}

// A link's row renames the link, never its target: a target put under the link's name while the
// name is edited (by another user of a shared folder) keeps that name, and the alert says why.
TEST_F(Renaming, ALinksRowRenamesTheLinkAlone) {
    const QByteArray link = QFile::encodeName(f.dir.path("Current")), target = QFile::encodeName(f.dir.path("photos.2024"));
    ASSERT_EQ(::symlink("photos.2024", link.constData()), 0);
    window.refresh();
    QLineEdit* editor = startWithF2("Current");
    ASSERT_TRUE(editor);
    ASSERT_EQ(::rename(link.constData(), (link + " away").constData()), 0);
    ASSERT_EQ(::rename(target.constData(), link.constData()), 0);
    editor->setText("Old");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(names().contains("Current"));
    EXPECT_FALSE(names().contains("Old"));
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts().first().title, "Cannot rename");
    EXPECT_EQ(alerts().first().text, "\u201CCurrent\u201D now names another item than the one being moved, so it was not moved.");
}

// A refused name is said why and stays in the open field, the focus in it, to be mended; the
// item keeps its name. Only the names Linux refuses are refused here: a colon is a name.
TEST_F(Renaming, RefusedNamesStayInTheOpenField) {
    ASSERT_EQ(::symlink("hello.txt", QFile::encodeName(f.dir.path("points-at-hello"))), 0);
    window.refresh();
    struct Case {
        QString typed, title, text;
        QString selected = {};  // what the field selects after the refusal, when it points something out
    };
    const QString dots = QString::fromUtf8("\u201C.\u201D names this folder and \u201C..\u201D the folder above: enter another name.");
    // A field shows a control character as a space, or not at all: the name would not be the one
    // seen, and a FAT volume would refuse it for a reason no one could see.
    const QString control = "Enter a name without line breaks, tabs or other control characters.";
    const Case cases[] = {
        {"a/b", "Invalid name", "Enter a name without /."},
        {"/", "Invalid name", "Enter a name without /."},
        {QString("a") + QChar(u'\0') + "b", "Invalid name", "Enter a name without a NUL character."},
        {"..", "Invalid name", dots},
        {".", "Invalid name", dots},
        {"first line\nsecond line.txt", "Invalid name", control, "\n"},
        {"tab\there\r\n.txt", "Invalid name", control, "\t"},
        {QString::fromUtf8("c1 \u0085\u009b31m.txt"), "Invalid name", control, QString::fromUtf8("\u0085\u009b")},
        {"escape \x1b[31m.txt", "Invalid name", control, "\x1b"},
        {"taken.txt", "Cannot rename", "An item with that name already exists."},
        // A link to the item is another item: renaming onto it would replace it.
        {"points-at-hello", "Cannot rename", "An item with that name already exists."},
        {QString(256, 'n'), "Cannot rename", QString::fromLocal8Bit(strerror(ENAMETOOLONG))},
    };
    const QStringList before = names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Dialogs::clearRecords();
        QLineEdit* editor = startWithF2("hello.txt");
        ASSERT_TRUE(editor);
        editor->setText(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_EQ(alerts().size(), 1) << "said once";
        EXPECT_EQ(alerts()[0].title, c.title);
        EXPECT_EQ(alerts()[0].text, c.text);
        EXPECT_EQ(window.renameEditor, editor);
        EXPECT_EQ(editor->text(), c.typed);
        EXPECT_TRUE(editor->hasFocus());
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(editor->selectedText(), c.selected) << "where it is";
        }
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_FALSE(window.renameEditor);
    }
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(window.fileUndo.has_value());

    // An emptied field, or the name unchanged, closes without a word.
    for (const QString& typed : {QString(), QString("hello.txt")}) {
        Dialogs::clearRecords();
        QLineEdit* editor = startWithF2("hello.txt");
        ASSERT_TRUE(editor);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_FALSE(window.renameEditor);
        EXPECT_TRUE(alerts().isEmpty());
    }

    // A click elsewhere ends editing as Return does: the refused name stays, the item too. Told
    // once, the person may click around without being told again.
    Dialogs::clearRecords();
    QLineEdit* editor = startWithF2("hello.txt");
    ASSERT_TRUE(editor);
    editor->setText("taken.txt");
    QTest::mouseClick(window.table->viewport(), Qt::LeftButton, {}, onName("report.final.pdf"));
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_EQ(window.renameEditor, editor);
    EXPECT_EQ(editor->text(), "taken.txt");
    QTest::mouseClick(window.table->viewport(), Qt::LeftButton, {}, onName("taken.txt"));
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_EQ(window.renameEditor, editor);
    // Back in the field and mended, it is taken.
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(editor->hasFocus());
    editor->setText("Meeting 10:30.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(window.renameEditor);
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_TRUE(names().contains("Meeting 10:30.txt"));
    EXPECT_FALSE(names().contains("hello.txt"));
}

// Names Linux takes are taken, the other platform's path separator among them.
TEST_F(Renaming, NamesWithAColonAreNames) {
    for (const QString& name : {QString("Re: plans"), QString(":"), QString("a:b:c.txt"), QString(" leading space")}) {
        QLineEdit* editor = startWithF2("hello.txt");
        ASSERT_TRUE(editor) << name.toStdString();
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_FALSE(window.renameEditor) << name.toStdString();
        EXPECT_TRUE(names().contains(name)) << name.toStdString();
        EXPECT_EQ(f.selectedNames(), QStringList({name}));
        window.undoAction();
        EXPECT_TRUE(names().contains("hello.txt")) << name.toStdString();
    }
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(Renaming, AClickElsewhereCommitsAndARefreshCancels) {
    QLineEdit* editor = startWithF2("hello.txt");
    ASSERT_TRUE(editor);
    editor->setText("kept by refresh.txt");
    window.refresh();
    EXPECT_FALSE(window.renameEditor);
    EXPECT_TRUE(names().contains("hello.txt"));

    editor = startWithF2("hello.txt");
    ASSERT_TRUE(editor);
    editor->setText("clicked away.txt");
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(window.renameEditor) << "a click inside the field keeps it open";
    QTest::mouseClick(window.table->viewport(), Qt::LeftButton, {}, onName("taken.txt"));
    EXPECT_FALSE(window.renameEditor);
    EXPECT_TRUE(names().contains("clicked away.txt"));
}

TEST_F(Renaming, AFolderChangeWaitsUntilTheEditorCloses) {
    QLineEdit* editor = startWithF2("hello.txt");
    ASSERT_TRUE(editor);
    f.dir.create({"arrived.txt"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.pendingRenameRefresh; }, 30000));
    EXPECT_EQ(window.renameEditor, editor) << "the watcher did not close it";
    EXPECT_FALSE(f.shownNames().contains("arrived.txt"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.shownNames().contains("arrived.txt"); }, 30000));
}

TEST_F(Renaming, ASlowSecondClickOnTheSelectedNameStartsIt) {
    f.select({"hello.txt"});
    QTest::mouseClick(window.table->viewport(), Qt::LeftButton, {}, onName("hello.txt"));
    EXPECT_FALSE(window.renameEditor) << "not at once: it may be the start of a double-click";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(window.renameEditor); }, 30000));
    EXPECT_EQ(window.renameEditor->text(), "hello.txt");
    QTest::keyClick(window.renameEditor, Qt::Key_Escape);

    // These start nothing: a click with a modifier, a click on a row that was not selected,
    // a click while two rows are selected, and a double-click (which opens the folder).
    QTest::mouseClick(window.table->viewport(), Qt::LeftButton, Qt::ShiftModifier, onName("hello.txt"));
    f.select({"hello.txt"});
    QTest::mouseClick(window.table->viewport(), Qt::LeftButton, {}, onName("taken.txt"));
    f.select({"hello.txt", "taken.txt"});
    QTest::mouseClick(window.table->viewport(), Qt::LeftButton, {}, onName("taken.txt"));
    f.select({"photos.2024"});
    // The events of a real double-click: press, release, press, the double-click, release.
    const QPoint at = onName("photos.2024");
    QTest::mousePress(window.table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window.table->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(window.table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(window.table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window.table->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 700);
    EXPECT_FALSE(window.renameEditor);
    EXPECT_EQ(window.current(), QUrl::fromLocalFile(f.dir.path("photos.2024")));
}

// A name that is not UTF-8 shows U+FFFD for each byte that does not read; an edit of one part
// keeps the bytes of the rest, and a name typed whole is UTF-8.
TEST_F(Renaming, NamesThatAreNotTextKeepTheBytesNobodyEdited) {
    struct Case {
        QByteArray name;
        std::function<void(QLineEdit*)> edit;
        QByteArray expected;
    };
    const auto newExtension = [](QLineEdit* editor) {
        QTest::keyClick(editor, Qt::Key_End);
        for (int i = 0; i < 3; ++i) QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, "md");
    };
    const Case cases[] = {
        {"latin1-\xe9t\xe9.txt", newExtension, "latin1-\xe9t\xe9.md"},
        {"\xff.txt", newExtension, "\xff.md"},
        {"lone\x80.txt", newExtension, "lone\x80.md"},
        {"\xe9t\xe9-start.txt",
         [](QLineEdit* editor) {
             QTest::keyClick(editor, Qt::Key_Home);
             editor->insert("\u00e9");  // typed: QTest types only ASCII
         },
         "\xc3\xa9\xe9t\xe9-start.txt"},
        {"typed\xff.txt", [](QLineEdit* editor) { editor->setText("caf\u00e9.txt"); }, "caf\xc3\xa9.txt"},
    };
    const QByteArray folder = QFile::encodeName(f.dir.path()) + '/';
    for (const Case& c : cases) {
        writeNativeFile(folder + c.name, c.name);
        window.refresh();
        QLineEdit* editor = startWithF2(displayText(c.name));
        ASSERT_TRUE(editor) << c.name.toHex().constData();
        c.edit(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(readNativeFile(folder + c.expected), c.name) << c.name.toHex().constData();
        EXPECT_EQ(readNativeFile(folder + c.name), "<missing>") << c.name.toHex().constData();
        ::unlink((folder + c.expected).constData());
        ::unlink((folder + c.name).constData());
    }
    EXPECT_TRUE(alerts().isEmpty());
}

// A key pressed while a slow click's rename waits to start cancels it, also while the icon
// canvas has the focus (it takes the keys it uses before the window's shortcuts see them). Typing
// the name's first letter keeps the item selected, so only the cancel stops the editor.
TEST_F(Renaming, AKeyCancelsASlowClicksRenameInEveryView) {
    struct Case {
        const char* view;
        int mode;
    } cases[] = {{"details", 6}, {"icons", 3}};
    for (const Case& c : cases) {
        window.setViewMode(c.mode);
        f.select({"hello.txt"});
        const std::optional<std::pair<QWidget*, QRect>> name = window.renamePlacement(f.rowOf("hello.txt"), true);
        ASSERT_TRUE(name) << c.view;
        QTest::mouseClick(name->first, Qt::LeftButton, {}, name->second.center());
        ASSERT_TRUE(window.renameDelay && window.renameDelay->isActive()) << c.view << ": the slow click counts";
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused) << c.view;
        QTest::keyClick(focused, Qt::Key_H);
        QTest::qWait(QApplication::doubleClickInterval() + 700);
        EXPECT_FALSE(window.renameEditor) << c.view;
        EXPECT_EQ(f.selectedNames(), QStringList({"hello.txt"})) << c.view;
        window.finishInlineRename(false);
    }
}

}  // namespace

// On a volume that ignores case (FAT through FUSE, which gives each spelling an inode of its own
// and replaces no folder), F2 changes a name's case as `mv` does, renames folders at all, and
// still refuses the name of another item; Undo takes a change of case back. fusefat itself loses
// what it should keep, with no program of ours involved: a folder renamed there comes out empty,
// and a file whose case changed has its data marked as free space, to be handed out again. So the
// files' contents are read before any folder is renamed or made there, and the folders renamed
// hold nothing: what a rename keeps inside a folder is tested on volumes that keep it.
TEST(RenamingOnFat, ChangesCaseWhereTheVolumeTakesIt) {
    // Every other program, other tests among them, would see the volume among the mounts.
    RUN_WITH_PRIVATE_MOUNTS();
    FatVolume volume;
    if (!volume.skipReason().isEmpty()) GTEST_SKIP() << volume.skipReason().toStdString();
    for (const char* folder : {"Photos", "Music"}) ASSERT_EQ(::mkdir(QFile::encodeName(volume.path(folder)).constData(), 0755), 0);
    for (const char* file : {"notes.txt", "taken.txt"}) writeNativeFile(QFile::encodeName(volume.path(file)), file);
    ScopedHome home;
    ExplorerFixture f({});
    Explorer& window = *f.window;
    window.navigate(QUrl::fromLocalFile(volume.path()), true);
    ASSERT_TRUE(f.showOnScreen());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Each name stored, a folder's marked with "/", a file's with what it holds when asked.
    const auto stored = [&volume](bool contents) {
        QStringList names;
        for (const QFileInfo& item : QDir(volume.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            QString name = item.fileName();
            if (item.isDir()) name += '/';
            else if (contents) name += '=' + QString::fromUtf8(readNativeFile(QFile::encodeName(item.filePath())));
            names.append(name);
        }
        names.sort(Qt::CaseInsensitive);
        return names;
    };
    const auto rename = [&](const QString& from, const QString& to) {
        f.select({from});
        QTest::keyClick(window.table, Qt::Key_F2);
        if (!window.renameEditor) return false;
        window.renameEditor->setText(to);
        QTest::keyClick(window.renameEditor, Qt::Key_Return);
        return true;
    };
    struct Case {
        QString from, to, refusal;
        QStringList after;  // as stored(), with the files' contents until a folder is renamed
    };
    const Case cases[] = {
        {"notes.txt", "Notes.txt", "", {"Music/", "Notes.txt=notes.txt", "Photos/", "taken.txt=taken.txt"}},
        {"Notes.txt", "TAKEN.TXT", "An item with that name already exists.", {"Music/", "Notes.txt=notes.txt", "Photos/", "taken.txt=taken.txt"}},
        {"Photos", "PHOTOS", "", {"Music/", "Notes.txt", "PHOTOS/", "taken.txt"}},
        {"Music", "Songs", "", {"Notes.txt", "PHOTOS/", "Songs/", "taken.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.from + " to " + c.to).toStdString());
        Dialogs::clearRecords();
        ASSERT_TRUE(rename(c.from, c.to));
        const QList<Dialogs::Record> alerts = recorded("alert");
        EXPECT_EQ(alerts.isEmpty() ? QString() : alerts.first().text, c.refusal);
        EXPECT_EQ(bool(window.renameEditor), !c.refusal.isEmpty()) << "a refused name stays in its field";
        window.finishInlineRename(false);
        const bool contents = c.after.join(' ').contains('=');
        EXPECT_EQ(stored(contents), c.after);
        QStringList names;
        for (const QString& item : c.after) names.append(item.section('=', 0, 0).remove('/'));
        EXPECT_TRUE(waitUntilEqual([&] {
            QStringList rows = f.shownNames();
            rows.sort(Qt::CaseInsensitive);
            return rows;
        }, names));
    }
    // A name Linux takes and FAT does not: the volume's own words, the typed name kept in the
    // open field and the file as it was.
    Dialogs::clearRecords();
    ASSERT_TRUE(rename("taken.txt", "Meeting 10:30.txt"));
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Cannot rename");
    const QString said = recorded("alert")[0].text;
    EXPECT_TRUE(said == QString::fromLocal8Bit(strerror(EPERM)) || said == QString::fromLocal8Bit(strerror(EINVAL)))
        << said.toStdString();
    ASSERT_TRUE(window.renameEditor);
    EXPECT_EQ(window.renameEditor->text(), "Meeting 10:30.txt");
    QTest::keyClick(window.renameEditor, Qt::Key_Escape);
    EXPECT_EQ(stored(false), QStringList({"Notes.txt", "PHOTOS/", "Songs/", "taken.txt"}));
    EXPECT_EQ(readNativeFile(QFile::encodeName(volume.path("taken.txt"))), "taken.txt");

    Dialogs::clearRecords();
    ASSERT_TRUE(rename("PHOTOS", "Photos"));
    ASSERT_EQ(stored(false), QStringList({"Notes.txt", "Photos/", "Songs/", "taken.txt"}));
    window.undoAction();
    EXPECT_TRUE(recorded("alert").isEmpty()) << recorded("alert").value(0).text.toStdString();
    EXPECT_EQ(stored(false), QStringList({"Notes.txt", "PHOTOS/", "Songs/", "taken.txt"}));
}
