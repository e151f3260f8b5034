// The phone browser's context menu, copy as path and properties, and the window's own commands
// reaching them on a phone tab.
#include "PhoneCommands.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>

#include "common/TerminalShell.h"

namespace {

// The menu as a user reads it: titles in order, "-" for a separator, " (off)" when disabled.
QStringList describe(const QMenu* menu) {
    QStringList lines;
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator()) lines << "-";
        else lines << item->text() + (item->isEnabled() ? "" : " (off)");
    }
    delete menu;
    return lines;
}

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

}  // namespace

TEST_F(PhoneCommandsTest, TheMenuOffersWhatTheSelectionAndStateAllow) {
    TestDir local({"plain.txt"});
    Pasteboard::general().writeFileUrls({QUrl::fromLocalFile(local.path("plain.txt"))});
    AndroidBrowser& root = show();
    select(root, {"Internal shared storage"});
    EXPECT_EQ(describe(root.contextMenu()),
              QStringList({"Open", "-", "Open in new tab", "Pin to Quick access", QString::fromUtf8("Folder color\u2026"),
                           "Open with (off)", "Compress (off)", "Cut (off)", "Copy (off)",
                           QString::fromUtf8("Copy to Computer\u2026 (off)"), "Copy as path", "-", "Rename (off)",
                           QString::fromUtf8("Delete from phone\u2026 (off)"), "-", "Properties"}));
    root.table->clearSelection();
    EXPECT_EQ(describe(root.contextMenu()),
              QStringList({"Paste (off)", QString::fromUtf8("Send files\u2026 (off)"), "New folder (off)", "-",
                           "Select all", "Refresh"}))
        << "nothing goes into the list of storages";

    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM", "Camera"});
    select(browser, {"a.jpg"});
    EXPECT_EQ(describe(browser.contextMenu()),
              QStringList({"Open", "-", "Open with", "Compress", "Cut", "Copy", QString::fromUtf8("Copy to Computer\u2026"),
                           "Copy as path", "-", "Rename", QString::fromUtf8("Delete from phone\u2026"), "-",
                           "Properties"}));
    select(browser, {"a.jpg", "b.jpg"});
    EXPECT_EQ(describe(browser.contextMenu()),
              QStringList({"Open (off)", "-", "Open with (off)", "Compress", "Cut", "Copy",
                           QString::fromUtf8("Copy to Computer\u2026"), "Copy as path", "-", "Rename (off)",
                           QString::fromUtf8("Delete from phone\u2026"), "-", "Properties"}));
    browser.lock("Working");
    EXPECT_EQ(describe(browser.contextMenu()),
              QStringList({"Open (off)", "-", "Open with (off)", "Compress (off)", "Cut (off)", "Copy (off)",
                           QString::fromUtf8("Copy to Computer\u2026 (off)"), "Copy as path", "-", "Rename (off)",
                           QString::fromUtf8("Delete from phone\u2026 (off)"), "-", "Properties"}));
    browser.unlock("");
    browser.table->clearSelection();
    EXPECT_EQ(describe(browser.contextMenu()),
              QStringList({"Paste", QString::fromUtf8("Send files\u2026"), "New folder", "-", "Select all", "Refresh"}));

    // The items act: Select all, and the folder's Open moves the tab.
    QMenu* menu = browser.contextMenu();
    menu->actions()[4]->trigger();
    delete menu;
    EXPECT_EQ(browser.selectedItems().size(), browser.items.size());
    AndroidBrowser& up = showPath({"Internal shared storage"});
    select(up, {"Music"});
    menu = up.contextMenu();
    menu->actions().first()->trigger();
    delete menu;
    settle(up);
    EXPECT_EQ(names(up.history), QStringList({"Internal shared storage", "Music"}));
}

TEST_F(PhoneCommandsTest, CopyAsPathNamesWhereEachItemLies) {
    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM", "Camera"});
    select(browser, {"a.jpg", "b.jpg"});
    window->copyPathAction();
    EXPECT_EQ(clipboardText(), "\"Android USB/Internal shared storage/DCIM/Camera/a.jpg\"\n"
                               "\"Android USB/Internal shared storage/DCIM/Camera/b.jpg\"");
    browser.table->clearSelection();
    browser.copyPaths();
    EXPECT_EQ(clipboardText(), "");

    // A search hit's path is the folder that holds it, not the one searched from.
    AndroidBrowser& top = showPath({"Internal shared storage"});
    window->searchScope = 1;
    window->search->setText("b.jpg");
    window->searchChanged();
    ASSERT_TRUE(waitFor([&] { return !top.searching && top.items.size() == 1; }));
    select(top, {"b.jpg"});
    top.copyPaths();
    EXPECT_EQ(clipboardText(), "\"Android USB/Internal shared storage/DCIM/Camera/b.jpg\"");
}

// A phone's names come from whoever sent its owner a file. Copied as a path and pasted into a
// shell at a prompt, after "set -- ", each is the shell's one argument, exactly the phone path,
// and runs nothing: not a line feed, a command substitution, a history reference, the keys that
// erase a line, nor the end of a bracketed paste.
TEST_F(PhoneCommandsTest, CopyAsPathOfHostileNamesRunsNothingWhenPastedIntoAShell) {
    const QStringList hostile = {
        "a\ntouch ran-x\n.txt",
        "song $(touch ran-y).mp3",
        "paste\x1b[201~\x15touch ran-paste\n\x1b[200~.txt",
        "quote\" `touch ran-tick` back\\slash it's $HOME!touch ran-bang !! end",
        "kill\x15touch ran-kill\r.jpg",
        "c1 \u009b31m \u0085 end",
    };
    for (const QString& name : hostile) phone.addFile(storage, music, name, "x");
    AndroidBrowser& browser = showPath({"Internal shared storage", "Music"});
    QStringList copied;
    for (const QString& name : hostile) {
        select(browser, {name});
        ASSERT_EQ(browser.selectedItems().size(), 1) << name.toStdString();
        browser.copyPaths();
        copied << clipboardText();
        for (const QChar character : copied.last())
            EXPECT_TRUE(character.unicode() >= 0x20 && !(character.unicode() >= 0x7f && character.unicode() <= 0x9f))
                << "nothing a terminal acts on goes in raw: " << copied.last().toStdString();
    }

    TestDir shellFolder;
    const QByteArray folder = QFile::encodeName(shellFolder.path());
    const bool dashDollarQuotes = dashReadsDollarQuotes();
    for (const PastingShell& shell : pastingShells) {
        for (int i = 0; i < hostile.size(); ++i) {
            SCOPED_TRACE(std::string(shell.what) + ": " + hostile[i].toUtf8().toPercentEncoding().toStdString());
            const PastedLine line = pasteAfterSetInto(shell, folder, copied[i]);
            ASSERT_TRUE(line.started) << line.shown.constData();
            EXPECT_TRUE(line.finished) << line.shown.constData();
            EXPECT_EQ(line.count, QByteArray("1")) << "one word";
            // A dash without $'...' takes the escapes as text: not the path, but nothing ran.
            if (dashDollarQuotes || !shell.program.endsWith("dash") || !copied[i].contains("$'")) {
                EXPECT_EQ(line.first, ("Android USB/Internal shared storage/Music/" + hostile[i]).toUtf8());
            }
            EXPECT_TRUE(line.ran.isEmpty()) << line.ran.join(' ').toStdString();
        }
    }
}

TEST_F(PhoneCommandsTest, PropertiesSumUpTheSelection) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    select(browser, {"DCIM"});
    window->propertiesAction();
    select(browser, {"a9", "a10", "b"});
    browser.showProperties();
    browser.table->clearSelection();
    browser.showProperties();
    const QList<Dialogs::Record> shown = Dialogs::records();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].title, "DCIM");
    EXPECT_EQ(shown[0].text, QString::fromUtf8("DCIM \u2014 Folder"));
    EXPECT_EQ(shown[1].title, "3 items");
    EXPECT_EQ(shown[1].text, QString::fromUtf8("a9 \u2014 1 byte\na10 \u2014 1 byte\nb \u2014 1 byte"));
    EXPECT_EQ(shown[2].title, "0 items");
    EXPECT_EQ(shown[2].text, "");
}
