// Renaming in place, new folders and deletion on the phone, through the window's commands and
// keys as a user reaches them.
#include "PhoneCommands.h"

#include <QApplication>

#include "common/AlertKeys.h"

#include "views/ExplorerIconView.h"

// Drives renaming, new folders and deletion in a phone tab, and checks each change from two sides.
// A test opens a folder with showPath, picks rows with select, starts the change by a window
// command, a browser method or a key, and waits with settle or waitFor before it looks at the
// outcome. phoneNames tells what the phone holds, while rowOf and browser.items tell what the
// browser lists; after a failed deletion the two differ. typeName serves the rename tests and
// needs a name field that is already open.
class PhoneChangesTest : public PhoneCommandsTest {
protected:
    // Types `text` into the open name field and ends the edit with `key`.
    void typeName(AndroidBrowser& browser, const QString& text, Qt::Key key = Qt::Key_Return) {
        // A failed ASSERT here leaves only this helper and the calling test runs on, so callers
        // assert the field themselves first.
        QLineEdit* field = browser.renameField;
        ASSERT_TRUE(field);
        field->selectAll();
        // Typing an empty string would send no key and leave the selected old name in place, so
        // Delete has to empty the field.
        if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Delete);
        else if (text.contains(QLatin1Char('\n'))) field->insert(text);  // pasted: no key types a line feed
        else QTest::keyClicks(field, text);
        QTest::keyClick(field, key);
        settle(browser);
    }
};

TEST_F(PhoneChangesTest, ANameIsCheckedAgainstTheRowsAndSentOnlyWhenItChanges) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    struct Case {
        QString row;
        QString typed;
        QString status;     // the status line afterwards (a change ends with the folder read again)
        QString onPhone;    // a name the phone then holds
    };
    const QString listed = QString::fromUtf8("7 items \u2022 Double-click a folder to open it");
    // The order matters, because all cases share one phone. The refused and unchanged names leave
    // "a9" for the next case; "A10" takes it away, so no later case may start from "a9". Renaming
    // adds and removes nothing, hence "7 items" throughout.
    const Case cases[] = {
        {"a9", "", listed, "a9"},           // emptied: the old name stays, nothing sent
        {"a9", "a9", listed, "a9"},         // unchanged
        {"a9", "b", "Choose a valid, unique name.", "a9"},
        {"a9", "x/y", "Choose a valid, unique name.", "a9"},
        {"a9", "..", "Choose a valid, unique name.", "a9"},
        {"a9", "first line\nsecond line", "Choose a valid, unique name.", "a9"},  // shown as a space
        {"a9", "A10", listed, "A10"},       // letter case counts: the phone decides
        {"Z", "z folder", listed, "z folder"},
    };
    for (const Case& c : cases) {
        select(browser, {c.row});
        window->renameAction();
        QLineEdit* field = browser.renameField;
        ASSERT_TRUE(field) << c.row.toStdString();
        EXPECT_EQ(field->text(), c.row);
        EXPECT_EQ(field->selectedText(), c.row) << "the whole name, extension included";
        EXPECT_EQ(field->parentWidget(), browser.table->viewport());
        typeName(browser, c.typed);
        EXPECT_FALSE(browser.renameField);
        EXPECT_FALSE(browser.renaming);
        EXPECT_EQ(statusLine(), c.status) << c.typed.toStdString();
        EXPECT_TRUE(phoneNames(phoneRootId).contains(c.onPhone)) << c.typed.toStdString();
    }
    // "A10" came from "a9" and stands beside the older "a10", two rows that differ only in case.
    EXPECT_TRUE(rowOf(browser, "A10") && rowOf(browser, "a10")) << "the folder was read again";
}

TEST_F(PhoneChangesTest, EscapeDropsTheEditAndOtherEndsCommitIt) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    select(browser, {"b"});
    QTest::keyClick(browser.table, Qt::Key_F2);
    ASSERT_TRUE(browser.renameField);
    typeName(browser, "never", Qt::Key_Escape);
    EXPECT_FALSE(browser.renameField);
    EXPECT_FALSE(browser.renaming);
    EXPECT_TRUE(phoneNames(phoneRootId).contains("b"));
    EXPECT_EQ(browser.selectedItems().size(), 1) << "the selection stays";

    // In an icon mode the field lies over the tile; losing the focus commits.
    window->show();
    window->activateWindow();
    // Without an active window the field could not hold the keyboard focus, and clearFocus below
    // would have no focus to take away and so nothing to commit.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->setViewMode(2);
    // Nothing is selected anew here: "b" is still selected after the Escape and the change of
    // view.
    browser.renameSelection();
    QLineEdit* field = browser.renameField;
    ASSERT_TRUE(field);
    EXPECT_EQ(field->parentWidget(), browser.icons->fileCanvas);
    EXPECT_EQ(field->accessibleName(), "Rename filename");
    field->setText("b2");
    ASSERT_TRUE(field->hasFocus());
    field->clearFocus();
    settle(browser);
    EXPECT_TRUE(phoneNames(phoneRootId).contains("b2"));

    // Nothing to edit: two items, or the storages.
    select(browser, {"a9", "a10"});
    browser.renameSelection();
    EXPECT_FALSE(browser.renameField);
    AndroidBrowser& root = show();
    select(root, {"Internal shared storage"});
    root.renameSelection();
    EXPECT_FALSE(root.renameField);
}

TEST_F(PhoneChangesTest, ANewFolderTakesTheFirstFreeNameAndOpensItsNameField) {
    // "New folder" and "New folder (3)" are taken, so the first free name is the gap at (2), not
    // (4) after the highest.
    phone.addFolder(storage, phoneRootId, "New folder");
    phone.addFolder(storage, phoneRootId, "New folder (3)");
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    window->newFolder();
    // Read before any waiting, while the request is still under way.
    EXPECT_EQ(statusLine(), QString::fromUtf8("Creating folder\u2026"));
    ASSERT_TRUE(waitFor([&] { return !browser.busy && browser.renameField; }));
    EXPECT_TRUE(phoneNames(phoneRootId).contains("New folder (2)"));
    EXPECT_EQ(names(browser.selectedItems()), QStringList{"New folder (2)"});
    EXPECT_EQ(browser.renameField->text(), "New folder (2)");
    EXPECT_FALSE(browser.pendingNewFolder);
    // Closes the field of the successful creation, so that the check after the failed one below
    // cannot find it still open.
    browser.cancelRename();

    // The folder just made came through the browser, so the fixture reads the phone's state again
    // before it adds a fault and saves.
    phone.reload();
    phone.setFault("mkdir", QJsonObject{{"fail", true}}, 1);
    phone.save();
    browser.createFolder();
    settle(browser);
    EXPECT_EQ(statusLine(), "Could not create the folder on the phone.");
    EXPECT_FALSE(browser.renameField);

    AndroidBrowser& root = show();
    window->newFolder();
    EXPECT_FALSE(root.busy) << "no folder among the storages";
}

// The phone takes no new text documents: the name is asked as anywhere, and then the window
// says why none was made.
TEST_F(PhoneChangesTest, ATextDocumentOnThePhoneIsRefusedAfterItsName) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    const QStringList before = phoneNames(phoneRootId);
    // The answer must be queued before the command runs, since the name is asked for within it.
    Dialogs::pushTextAnswer(QString("notes.txt"));
    window->newTextDocument();
    ASSERT_EQ(Dialogs::records().size(), 2);
    EXPECT_EQ(Dialogs::records()[0].kind, "text");
    EXPECT_EQ(Dialogs::records()[0].title, "New text document");
    EXPECT_EQ(Dialogs::records()[1].title, "Cannot create document");
    EXPECT_EQ(Dialogs::records()[1].text, "A document can only be created in a folder on this computer.");
    EXPECT_FALSE(browser.busy);
    EXPECT_EQ(phoneNames(phoneRootId), before);
    // No undo step may be recorded for a document that was never made.
    EXPECT_FALSE(window->fileUndo.has_value());
}

TEST_F(PhoneChangesTest, DeletionAsksFirstAndStopsAtTheFirstRefusal) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    select(browser, {"a9", "a10", "b"});
    Dialogs::pushAnswer(0);  // Cancel
    window->trashAction();
    ASSERT_EQ(Dialogs::records().size(), 1);
    EXPECT_EQ(Dialogs::records()[0].title, "Delete 3 items from the phone?");
    EXPECT_EQ(Dialogs::records()[0].text, "This permanently deletes the selected items, including folder contents. "
                                          "Android USB has no Trash and this cannot be undone.");
    // The phone holds eight names here while the browser lists seven rows, so the two counts
    // cannot stand in for each other.
    EXPECT_EQ(phoneNames(phoneRootId).size(), 8) << "cancelled";

    // The second item goes behind the browser's back, so its request fails.
    const quint32 a10 = browser.items[*rowOf(browser, "a10")].id;
    bool gone = false;
    // This goes past the browser, which keeps its row and the id of the deleted item. Waiting for
    // the reply makes sure the item is gone before the browser asks.
    PhoneBridge::run({"delete", QString::number(a10)}, {}, [&](const PhoneReply&) { gone = true; });
    ASSERT_TRUE(waitFor([&] { return gone; }));
    Dialogs::pushAnswer(1);  // Delete permanently
    // The three rows are still selected after the cancelled question. They go in order: "a9" is
    // deleted, "a10" fails, "b" is never asked for.
    QTest::keyClick(browser.table, Qt::Key_Delete);
    settle(browser);
    EXPECT_EQ(statusLine(), "Could not delete this item from the phone.");
    const QStringList left = phoneNames(phoneRootId);
    EXPECT_FALSE(left.contains("a9"));
    EXPECT_TRUE(left.contains("b")) << "not tried after the failure";
    EXPECT_EQ(browser.items.size(), 7) << "the list shows all three until the next refresh";

    // A folder goes in one request, contents and all.
    select(browser, {"DCIM"});
    Dialogs::pushAnswer(1);
    browser.deleteSelection();
    EXPECT_EQ(Dialogs::records().last().title, "Delete 1 item from the phone?");
    EXPECT_EQ(Dialogs::records().last().text, "This permanently deletes the selected item, including folder contents. "
                                               "Android USB has no Trash and this cannot be undone.");
    settle(browser);
    // Seven rows less "a9", "a10" and "DCIM" leave four: this success reads the folder again,
    // which also drops the two stale rows.
    EXPECT_EQ(statusLine(), QString::fromUtf8("4 items \u2022 Double-click a folder to open it"));
    EXPECT_FALSE(phoneNames(phoneRootId).contains("DCIM"));
    EXPECT_FALSE(rowOf(browser, "DCIM"));
}

// The phone's question is answered by keys alone: it opens on Cancel, which Return presses, and
// Tab reaches "Delete permanently", which Return then presses.
TEST_F(PhoneChangesTest, DeletionIsConfirmedByKeysAlone) {
    using namespace AlertKeys;
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    // A scripted answer would stand in for the alert, and here a real one has to take the keys.
    Dialogs::stopScript();
    struct Case {
        QList<Key> keys;
        bool goes;
    };
    // Cancel comes first because it leaves "a9" on the phone for the second case to delete.
    for (const Case& c : {Case{{enter}, false}, Case{{tab, enter}, true}}) {
        select(browser, {"a9"});
        const Typed typed = typeIntoNextAlert(c.keys, [&] { window->trashAction(); });
        ASSERT_TRUE(typed.shown);
        EXPECT_FALSE(typed.stillOpen);
        // One focused button is noted for each key: {enter} gives only "Cancel", {tab, enter}
        // gives "Cancel" and then "Delete permanently".
        EXPECT_EQ(typed.focused, QStringList({"Cancel", "Delete permanently"}).mid(0, c.keys.size()));
        settle(browser);
        EXPECT_EQ(phoneNames(phoneRootId).contains("a9"), !c.goes);
    }
}

TEST_F(PhoneChangesTest, ASlowSecondClickOnTheSelectedNameOpensTheField) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The name has to be selected before the click, as only a click on a selected name opens the
    // field.
    select(browser, {"a9"});
    const int row = *rowOf(browser, "a9");
    const std::optional<std::pair<QWidget*, QRect>> placement = browser.namePlacement(row);
    ASSERT_TRUE(placement);
    // A point a little inside the name's rectangle, in the coordinates of the widget that
    // namePlacement returned with it.
    const QPoint onName = placement->second.topLeft() + QPoint(8, 12);
    QTest::mousePress(placement->first, Qt::LeftButton, Qt::NoModifier, onName);
    QTest::mouseRelease(placement->first, Qt::LeftButton, Qt::NoModifier, onName);
    EXPECT_FALSE(browser.renameField) << "not at once";
    ASSERT_TRUE(waitFor([&] { return browser.renameField; }));
    EXPECT_EQ(browser.renameField->text(), "a9");
    browser.cancelRename();

    // A double-click is no slow click.
    QTest::mouseDClick(placement->first, Qt::LeftButton, Qt::NoModifier, onName);
    // Waits past the moment a slow click would have opened the field. With a double-click interval
    // of 400 ms this is 700 ms, with 800 ms it is 900.
    QTest::qWait(std::max(700, QApplication::doubleClickInterval() + 100));
    EXPECT_FALSE(browser.renameField);
}
