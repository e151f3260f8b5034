#include "app/KeyCodes.h"

#include <QKeyEvent>

namespace {

// The letters the shortcut rules test, by XKB key code (the Linux input code plus 8), with the
// physical key they stand for. Other letters are named by what they type, so a layout that
// moves "c" to another key copies from there as well.
struct PhysicalLetter {
    quint32 xkb;
    int code;
    char letter;
};
constexpr PhysicalLetter physicalLetters[] = {
    {38, KeyCode::a, 'a'}, {40, KeyCode::d, 'd'}, {41, KeyCode::f, 'f'}, {43, KeyCode::h, 'h'}, {52, KeyCode::z, 'z'},
    {53, KeyCode::x, 'x'}, {54, KeyCode::c, 'c'}, {55, KeyCode::v, 'v'}, {25, KeyCode::w, 'w'}, {26, KeyCode::e, 'e'},
    {27, KeyCode::r, 'r'}, {28, KeyCode::t, 't'}, {33, KeyCode::p, 'p'}, {46, KeyCode::l, 'l'}, {57, KeyCode::n, 'n'},
};

// XKB key codes 10 to 18 are the top-row keys 1 to 9.
constexpr quint32 firstDigitKey = 10;
constexpr quint32 lastDigitKey = 18;

// Without a scan code, Shift+digit can only be told from Qt's key by the US symbols.
constexpr char32_t usShiftedDigits[] = {U'!', U'@', U'#', U'$', U'%', U'^', U'&', U'*', U'('};

int specialKeyCode(int key, bool keypad) {
    switch (key) {
    case Qt::Key_Return: return KeyCode::returnKey;
    case Qt::Key_Enter: return KeyCode::keypadEnter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return KeyCode::tab;  // Qt names Shift+Tab a key of its own
    case Qt::Key_Space: return KeyCode::space;
    case Qt::Key_Backspace: return KeyCode::backspace;
    case Qt::Key_Escape: return KeyCode::escape;
    case Qt::Key_Plus: return keypad ? KeyCode::keypadPlus : -1;
    case Qt::Key_Minus: return keypad ? KeyCode::keypadMinus : -1;
    case Qt::Key_Insert:
    case Qt::Key_Help: return KeyCode::insert;
    case Qt::Key_Home: return KeyCode::home;
    case Qt::Key_End: return KeyCode::end;
    case Qt::Key_Delete: return KeyCode::forwardDelete;
    case Qt::Key_F1: return KeyCode::f1;
    case Qt::Key_F2: return KeyCode::f2;
    case Qt::Key_F3: return KeyCode::f3;
    case Qt::Key_F4: return KeyCode::f4;
    case Qt::Key_F5: return KeyCode::f5;
    case Qt::Key_F6: return KeyCode::f6;
    case Qt::Key_F10: return KeyCode::f10;
    case Qt::Key_F11: return KeyCode::f11;
    case Qt::Key_Left: return KeyCode::left;
    case Qt::Key_Right: return KeyCode::right;
    case Qt::Key_Down: return KeyCode::down;
    case Qt::Key_Up: return KeyCode::up;
    default: return -1;
    }
}

// What the key types, lower-cased: Qt's key is the character with Shift applied and Ctrl and
// Alt ignored; keys that type nothing have a key number above the Unicode range.
QString typedName(const QKeyEvent& event) {
    const int key = event.key();
    if (key > 0 && key < Qt::Key_Escape) {
        const char32_t character = char32_t(key);
        return QString::fromUcs4(&character, 1).toLower();
    }
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).isPrint()) return text.toLower();
    return {};
}

}  // namespace

KeyInput keyInput(const QKeyEvent& event) {
    KeyInput input;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    input.control = modifiers & Qt::ControlModifier;
    input.command = modifiers & Qt::MetaModifier;
    input.option = modifiers & Qt::AltModifier;
    input.shift = modifiers & Qt::ShiftModifier;
    const bool keypad = modifiers & Qt::KeypadModifier;

    input.code = specialKeyCode(event.key(), keypad);
    input.name = typedName(event);
    const quint32 scan = event.nativeScanCode();
    if (scan != 0) {
        for (const PhysicalLetter& letter : physicalLetters) {
            if (letter.xkb != scan) continue;
            input.code = letter.code;
            input.name = QString(QLatin1Char(letter.letter));
        }
        if (scan >= firstDigitKey && scan <= lastDigitKey) input.digit = int(scan - firstDigitKey) + 1;
        return input;
    }

    // No scan code: the letter and digit keys of a US keyboard.
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char letter = char('a' + (key - Qt::Key_A));
        for (const PhysicalLetter& physical : physicalLetters)
            if (physical.letter == letter) input.code = physical.code;
    }
    if (!keypad) {
        if (key >= Qt::Key_1 && key <= Qt::Key_9) input.digit = key - Qt::Key_1 + 1;
        for (int i = 0; i < 9; ++i)
            if (input.shift && char32_t(key) == usShiftedDigits[i]) input.digit = i + 1;
    }
    return input;
}
