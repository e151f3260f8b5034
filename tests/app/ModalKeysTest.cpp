// The key monitor of dialogs and secondary windows: Escape aborts a modal window, Ctrl (or Meta)
// edits the focused text field, and main windows keep their own keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include <functional>

#include "app/KeyPresses.h"
#include "app/KeyCodes.h"
#include "app/KeyRouter.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerFixture.h"

namespace {

// Shows the dialog application-modal, as exec() would, runs `during`, and answers the result the
// dialog ended with (Accepted when it is still up). No nested event loop: the application may
// already have been told to quit by an earlier test, and exec() would return at once.
int runModally(QDialog& dialog, std::function<void()> during) {
    // Runs for every dialog, so install() has to bear being repeated within one process.
    KeyRouter::install();
    dialog.setWindowModality(Qt::ApplicationModal);
    // A new dialog's result is 0, the same as Rejected. Starting from Accepted means another
    // result can only come from what happened while the dialog was up.
    dialog.setResult(QDialog::Accepted);
    dialog.show();
    // ADD_FAILURE records the failure and goes on; the ASSERT macros cannot be used in a function
    // that returns a value.
    if (!QTest::qWaitForWindowActive(&dialog)) ADD_FAILURE() << "the dialog never became active";
    during();
    // Closes a dialog that `during` left open, so that no modal window stays up to block the
    // windows of later tests.
    if (dialog.isVisible()) dialog.done(QDialog::Accepted);
    return dialog.result();
}

// A modal name prompt: a dialog with one text field.
struct Prompt {
    // Has to stay declared before `field`: members are initialised in this order, and the field
    // takes the dialog as its parent. The dialog then owns the field and deletes it.
    QDialog dialog;
    QLineEdit* field = new QLineEdit(&dialog);
    explicit Prompt(const QString& text) {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(field);
        field->setText(text);
    }
};

TEST(ModalKeys, EscapeAbortsAModalAlertWhateverTheModifiers) {
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::MetaModifier)}) {
        // A new alert for each round, as the Escape of the round before has ended the last one.
        QMessageBox alert(QMessageBox::Warning, "Title", "Text", QMessageBox::Ok | QMessageBox::Cancel);
        const int result = runModally(alert, [&] { pressKey(&alert, Qt::Key_Escape, modifiers); });
        EXPECT_EQ(result, modalAbortResponse) << "modifiers " << int(modifiers);
        EXPECT_FALSE(alert.isVisible());
    }
}

TEST(ModalKeys, ControlAndMetaEditTheFieldOfAModalPrompt) {
    ExplorerFixture behind({"a.txt"});  // a main window behind the prompt keeps its keys to itself
    ASSERT_TRUE(activate(behind.window.get()));
    Prompt prompt("first second");
    // Each value is noted as soon as its key was pressed, because the next key changes the field.
    // The checks follow once the dialog has ended.
    QString selectedByControl, selectedByMeta, afterUndo, afterRedo, afterWordDelete;
    runModally(prompt.dialog, [&] {
        prompt.field->setFocus();
        prompt.field->deselect();
        pressKey(&prompt.dialog, Qt::Key_A, Qt::ControlModifier);
        selectedByControl = prompt.field->selectedText();
        // Cleared again, or Meta+A would find the text already selected and the check would pass
        // even if the key did nothing.
        prompt.field->deselect();
        pressKey(&prompt.dialog, Qt::Key_A, Qt::MetaModifier);
        selectedByMeta = prompt.field->selectedText();

        // With the cursor at the end and nothing selected, " third" is appended. Undo takes it off
        // in one step, redo brings back "first second third", and Ctrl+Backspace removes the last
        // word but leaves the space before it.
        prompt.field->end(false);
        QTest::keyClicks(prompt.field, " third");
        pressKey(&prompt.dialog, Qt::Key_Z, Qt::MetaModifier);
        afterUndo = prompt.field->text();
        pressKey(&prompt.dialog, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        afterRedo = prompt.field->text();
        pressKey(&prompt.dialog, Qt::Key_Backspace, Qt::ControlModifier);
        afterWordDelete = prompt.field->text();
    });
    EXPECT_EQ(selectedByControl, "first second");
    EXPECT_EQ(selectedByMeta, "first second");
    EXPECT_EQ(afterUndo, "first second");
    EXPECT_EQ(afterRedo, "first second third");
    EXPECT_EQ(afterWordDelete, "first second ");
    EXPECT_EQ(behind.window->tabs.size(), 1);
}

TEST(ModalKeys, SecondaryWindowsEditTextButKeepEscapeAndAltKeys) {
    KeyRouter::install();
    QWidget settings;
    auto* layout = new QVBoxLayout(&settings);
    auto* field = new QLineEdit("alpha beta");
    layout->addWidget(field);
    ASSERT_TRUE(activate(&settings));
    field->setFocus();

    field->selectAll();
    QApplication::clipboard()->clear();
    pressKey(&settings, Qt::Key_C, Qt::MetaModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha beta") << "Meta+C copies";

    // Position 8 is inside "beta", which starts at 6, after five letters and a space, so the jump
    // has to stop at 6 and not at 0.
    field->setCursorPosition(8);
    pressKey(&settings, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(field->cursorPosition(), 6) << "Ctrl+Left goes to the start of the word";

    field->setReadOnly(true);
    // With all the text selected, a paste that got through would replace the whole of it and could
    // not be missed.
    field->selectAll();
    QApplication::clipboard()->setText("pasted");
    pressKey(&settings, Qt::Key_V, Qt::MetaModifier);
    EXPECT_EQ(field->text(), "alpha beta") << "a read-only field is not changed";
    field->setReadOnly(false);

    // The settings window was never made modal, so Escape has nothing to abort here. The returned
    // flag is checked because the key leaves no change in the field to look at.
    const bool reached = pressPhysicalKey(&settings, Qt::Key_Escape, Qt::NoModifier, 9);
    EXPECT_TRUE(reached) << "Escape in a non-modal window reaches it as usual";
    const bool altReached = pressPhysicalKey(&settings, Qt::Key_C, Qt::AltModifier | Qt::ControlModifier, 54);
    EXPECT_TRUE(altReached) << "Alt+Ctrl+C is passed on untouched";
}

TEST(ModalKeys, TheDecisionAsATable) {
    // A row holds one key with its modifiers, then three facts about the moment: whether a modal
    // window is up, whether a main window uses the key, and whether a text field has the focus.
    // The modal state outweighs the second: Ctrl+C with explorerKey set is passed on without a
    // modal window, but copies with one.
    struct Case {
        const char* name;
        int code;
        bool control, command, option, shift;
        bool modal, explorerKey, textFocused;
        ModalKeyAction expected;
    };
    // Several rows differ in little, to pin down one condition each. Adding Alt turns Ctrl+C from
    // a copy into a key passed on, and Right is a text key with Ctrl but passed on with Meta.
    const Case cases[] = {
        {"Escape in a modal window", KeyCode::escape, false, false, false, false, true, false, false,
         ModalKeyAction::abortModal},
        {"Escape in a secondary window", KeyCode::escape, false, false, false, false, false, false, true,
         ModalKeyAction::passOn},
        {"Ctrl+C with a main window key", KeyCode::c, true, false, false, false, false, true, true,
         ModalKeyAction::passOn},
        {"Ctrl+C in a prompt over a main window", KeyCode::c, true, false, false, false, true, true, true,
         ModalKeyAction::copy},
        {"Meta+X in a secondary window", KeyCode::x, false, true, false, false, false, false, true,
         ModalKeyAction::cut},
        {"Ctrl+V without a text field", KeyCode::v, true, false, false, false, false, false, false,
         ModalKeyAction::passOn},
        {"Alt+Ctrl+C", KeyCode::c, true, false, true, false, false, false, true, ModalKeyAction::passOn},
        {"Ctrl+Shift+Z redoes", KeyCode::z, true, false, false, true, false, false, true, ModalKeyAction::redo},
        {"Ctrl+Q is passed on", -1, true, false, false, false, false, false, true, ModalKeyAction::passOn},
        {"Ctrl+Right moves a word", KeyCode::right, true, false, false, false, false, false, true,
         ModalKeyAction::textKey},
        {"Meta+Right is the field's own", KeyCode::right, false, true, false, false, false, false, true,
         ModalKeyAction::passOn},
    };
    for (const Case& c : cases) {
        KeyInput key;
        key.code = c.code;
        key.control = c.control;
        key.command = c.command;
        key.option = c.option;
        key.shift = c.shift;
        // Both actions are compared as int, so a failure prints numbers, and the name tells which
        // row it was. EXPECT lets the remaining rows run.
        EXPECT_EQ(int(decideModalKey(key, c.modal, c.explorerKey, c.textFocused).action), int(c.expected)) << c.name;
    }
}

}  // namespace
