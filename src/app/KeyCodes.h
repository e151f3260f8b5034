#pragma once

#include <QString>

#include <optional>

class QKeyEvent;

// The keyboard's physical keys as the shortcut rules name them: the positions of the US
// keyboard, whatever the layout, so that Ctrl+T stays Ctrl+T on an Arabic or a French keyboard
// and Ctrl+Shift+1 stays a digit although Qt reports it as "!".
namespace KeyCode {
inline constexpr int a = 0;
inline constexpr int d = 2;
inline constexpr int f = 3;
inline constexpr int h = 4;
inline constexpr int z = 6;
inline constexpr int x = 7;
inline constexpr int c = 8;
inline constexpr int v = 9;
inline constexpr int w = 13;
inline constexpr int e = 14;
inline constexpr int r = 15;
inline constexpr int t = 17;
inline constexpr int p = 35;
inline constexpr int l = 37;
inline constexpr int n = 45;
inline constexpr int returnKey = 36;
inline constexpr int tab = 48;
inline constexpr int space = 49;
inline constexpr int backspace = 51;
inline constexpr int escape = 53;
inline constexpr int keypadPlus = 69;
inline constexpr int keypadEnter = 76;
inline constexpr int keypadMinus = 78;
inline constexpr int f5 = 96;
inline constexpr int f6 = 97;
inline constexpr int f3 = 99;
inline constexpr int f11 = 103;
inline constexpr int f10 = 109;
inline constexpr int insert = 114;
inline constexpr int home = 115;
inline constexpr int forwardDelete = 117;
inline constexpr int f4 = 118;
inline constexpr int end = 119;
inline constexpr int f2 = 120;
inline constexpr int f1 = 122;
inline constexpr int left = 123;
inline constexpr int right = 124;
inline constexpr int down = 125;
inline constexpr int up = 126;
}  // namespace KeyCode

// One key press as the shortcut rules read it.
struct KeyInput {
    int code = -1;  // the physical key (KeyCode), -1 for keys the rules never name
    // Lower case: for the letters the rules test, the letter of the physical key; for any other
    // key the character it types (Shift applied, Ctrl and Alt not); empty for keys that type none.
    QString name;
    std::optional<int> digit;  // 1 to 9 from the top-row digit keys only
    bool control = false;      // the Ctrl key
    bool command = false;      // the Meta (Super) key, which stands for Ctrl everywhere but two rules
    bool option = false;       // the Alt key
    bool shift = false;

    bool ctrl() const { return control || command; }
};

// Reads a key event. The physical position comes from the XKB key code that X11 and Wayland
// report as the native scan code; events without one (synthesized ones, the offscreen platform)
// fall back to the US meaning of Qt's key.
KeyInput keyInput(const QKeyEvent& event);
