// Reading key events: letters and digits follow the physical keys whatever the layout says.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app/KeyCodes.h"

namespace {

// One key event, in the fields up to text, and what keyInput must make of it, in the fields after.
struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;  // XKB key code; 0 for events that carry none
    QString text;
    // -1 when the key has no code in the rules' table.
    int code;
    QString keyName;
    // 1 to 9 for the digit keys of the main block; empty for every other key, 0 and the keypad
    // included.
    std::optional<int> digit;
};

// With a scan code, position decides: 28 is t even when the key types an Arabic letter, and 10 to
// 18 are the digits 1 to 9, so 12 gives 3 whatever symbol arrives. A position without a code is
// named by what it types, as with 31 on Dvorak. With scan code 0 the US meaning of the Qt key is
// used: "(" with Shift is the 9 key, while "(" without Shift gives no digit.
const Case cases[] = {
    {"Ctrl+T on a US layout", Qt::Key_T, Qt::ControlModifier, 28, "\x14", KeyCode::t, "t", std::nullopt},
    {"Ctrl+T on an Arabic layout (the key types ف)", 0x0641, Qt::ControlModifier, 28, QString(QChar(0x0641)),
     KeyCode::t, "t", std::nullopt},
    {"the physical A of a French layout types q", Qt::Key_Q, Qt::ControlModifier, 38, "\x11", KeyCode::a, "a",
     std::nullopt},
    {"a Dvorak key typing c is named c", Qt::Key_C, Qt::ControlModifier, 31, "\x03", -1, "c", std::nullopt},
    {"a letter outside the rules' table is named by what it types", Qt::Key_B, Qt::NoModifier, 56, "b", -1, "b",
     std::nullopt},
    {"Ctrl+Shift+1 arrives as !", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, 10, "!", -1, "!", 1},
    {"Ctrl+1 on a French layout arrives as &", Qt::Key_Ampersand, Qt::ControlModifier, 10, "&", -1, "&", 1},
    {"Ctrl+Shift+3 on a German layout arrives as \"", Qt::Key_QuoteDbl, Qt::ControlModifier | Qt::ShiftModifier, 12,
     "\"", -1, "\"", 3},
    {"Ctrl+9", Qt::Key_9, Qt::ControlModifier, 18, "9", -1, "9", 9},
    {"the 0 key is no tab number", Qt::Key_0, Qt::ControlModifier, 19, "0", -1, "0", std::nullopt},
    {"keypad 1 is no digit", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, 87, "1", -1, "1", std::nullopt},
    {"keypad + ", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 86, "+", KeyCode::keypadPlus, "+",
     std::nullopt},
    {"the main + is not the keypad's", Qt::Key_Plus, Qt::ShiftModifier, 21, "+", -1, "+", std::nullopt},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 104, "\r", KeyCode::keypadEnter, "", std::nullopt},
    {"Shift+Tab arrives as Backtab", Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier, 23, {}, KeyCode::tab,
     "", std::nullopt},
    {"Delete is the forward delete", Qt::Key_Delete, Qt::NoModifier, 119, {}, KeyCode::forwardDelete, "",
     std::nullopt},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, 22, "\b", KeyCode::backspace, "", std::nullopt},
    {"F1", Qt::Key_F1, Qt::NoModifier, 67, {}, KeyCode::f1, "", std::nullopt},
    {"without a scan code: a US letter", Qt::Key_C, Qt::ControlModifier, 0, {}, KeyCode::c, "c", std::nullopt},
    {"without a scan code: a US digit", Qt::Key_3, Qt::ControlModifier, 0, {}, -1, "3", 3},
    {"without a scan code: a US shifted digit", Qt::Key_ParenLeft, Qt::ControlModifier | Qt::ShiftModifier, 0, {}, -1,
     "(", 9},
    {"without a scan code: the symbol alone is no digit", Qt::Key_ParenLeft, Qt::NoModifier, 0, {}, -1, "(",
     std::nullopt},
};

TEST(KeyCodes, PhysicalKeysAndNames) {
    for (const Case& c : cases) {
        // The two zeros are the native virtual key and native modifiers, so the result can only
        // come from the Qt key, its modifiers, the scan code and the text.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0, c.text);
        const KeyInput input = keyInput(event);
        EXPECT_EQ(input.code, c.code) << c.name;
        EXPECT_EQ(input.name.toStdString(), c.keyName.toStdString()) << c.name;
        EXPECT_EQ(input.digit, c.digit) << c.name;
    }
}

TEST(KeyCodes, MetaStandsForCommandAndAltForOption) {
    // No Control key is held here, so control stays false while ctrl() is true through Meta alone.
    // Code that asks for the shortcut modifier and code that asks for the Control key itself
    // therefore get different answers.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier, 38, 0,
                          0, {});
    const KeyInput input = keyInput(event);
    EXPECT_TRUE(input.command);
    EXPECT_FALSE(input.control);
    EXPECT_TRUE(input.ctrl()) << "Meta counts as Ctrl";
    EXPECT_TRUE(input.option);
    EXPECT_TRUE(input.shift);
}

}  // namespace
