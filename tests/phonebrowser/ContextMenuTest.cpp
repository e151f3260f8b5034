// The phone browser's context menu, copy as path and properties, and the window's own commands
// reaching them on a phone tab.
#include "PhoneCommands.h"

#include <algorithm>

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
    EXPECT_EQ(clipboardText(), "\"Android USB/Internal shared storage/DCIM/Camera/a.jpg\" "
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

// A phone's names come from whoever sent its owner a file. Copied as paths, each alone and all
// at once, and pasted into a shell at a prompt after "set -- ", each path is one argument of the
// shell, exactly the phone path under the name the window calls the phone by, and nothing runs:
// not a line feed, a command substitution, a history reference, the keys that erase a line, the
// end of a bracketed paste, nor a Return between two paths.
TEST_F(PhoneCommandsTest, CopyAsPathOfHostileNamesRunsNothingWhenPastedIntoAShell) {
    phone.setFriendlyName(QStringLiteral("Pixel 7"));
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
    ASSERT_EQ(window->address->text(), "Pixel 7/Internal shared storage/Music");
    const auto pathOf = [](const QString& name) { return ("Pixel 7/Internal shared storage/Music/" + name).toUtf8(); };
    const auto printable = [](const QString& text) {
        return std::none_of(text.begin(), text.end(), [](QChar character) {
            return character.unicode() < 0x20 || (character.unicode() >= 0x7f && character.unicode() <= 0x9f);
        });
    };
    struct Copied {
        QString text;
        QList<QByteArray> paths;
    };
    QList<Copied> copies;
    for (const QString& name : hostile) {
        select(browser, {name});
        ASSERT_EQ(browser.selectedItems().size(), 1) << name.toStdString();
        browser.copyPaths();
        copies.append({clipboardText(), {pathOf(name)}});
    }
    // All of them together, a plain name among them.
    select(browser, QStringList(hostile) << "song.mp3");
    ASSERT_EQ(browser.selectedItems().size(), hostile.size() + 1);
    browser.copyPaths();
    Copied all{clipboardText(), {}};
    for (const PhoneItem& item : browser.selectedItems()) all.paths.append(pathOf(item.name));
    copies.append(all);
    for (const Copied& copied : copies)
        EXPECT_TRUE(printable(copied.text)) << "nothing a terminal acts on goes in raw: " << copied.text.toStdString();

    TestDir shellFolder;
    const QByteArray folder = QFile::encodeName(shellFolder.path());
    const bool dashDollarQuotes = dashReadsDollarQuotes();
    for (const PastingShell& shell : pastingShells) {
        for (const Copied& copied : copies) {
            SCOPED_TRACE(std::string(shell.what) + ": " + copied.text.toStdString());
            const PastedLine line = pasteAfterSetInto(shell, folder, copied.text);
            ASSERT_TRUE(line.started) << line.shown.constData();
            EXPECT_TRUE(line.finished) << line.shown.constData();
            EXPECT_EQ(line.count, QByteArray::number(copied.paths.size())) << "one word a path";
            // A dash without $'...' takes the escapes as text: not the paths, but nothing ran.
            if (dashDollarQuotes || !shell.program.endsWith("dash") || !copied.text.contains("$'")) {
                EXPECT_EQ(line.arguments, copied.paths);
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
