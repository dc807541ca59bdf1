#include "devices/VirtualKeys.h"

#include <linux/input-event-codes.h>
#include <string_view>

namespace {
struct TKeyPair {
    int Code;
    int Key;
};

// Keys whose virtual-key code is not a run of letters or digits.
constexpr TKeyPair Keys[] = {
    { KEY_ESC, 27 },
    { KEY_MINUS, 189 },
    { KEY_EQUAL, 187 },
    { KEY_BACKSPACE, 8 },
    { KEY_TAB, 9 },
    { KEY_LEFTBRACE, 219 },
    { KEY_RIGHTBRACE, 221 },
    { KEY_ENTER, 13 },
    { KEY_LEFTCTRL, 17 },
    { KEY_SEMICOLON, 186 },
    { KEY_APOSTROPHE, 222 },
    { KEY_GRAVE, 192 },
    { KEY_LEFTSHIFT, 16 },
    { KEY_BACKSLASH, 220 },
    { KEY_COMMA, 188 },
    { KEY_DOT, 190 },
    { KEY_SLASH, 191 },
    { KEY_RIGHTSHIFT, 16 },
    { KEY_KPASTERISK, 106 },
    { KEY_LEFTALT, 18 },
    { KEY_SPACE, 32 },
    { KEY_CAPSLOCK, 20 },
    { KEY_NUMLOCK, 144 },
    { KEY_SCROLLLOCK, 145 },
    { KEY_KP7, 103 },
    { KEY_KP8, 104 },
    { KEY_KP9, 105 },
    { KEY_KPMINUS, 109 },
    { KEY_KP4, 100 },
    { KEY_KP5, 101 },
    { KEY_KP6, 102 },
    { KEY_KPPLUS, 107 },
    { KEY_KP1, 97 },
    { KEY_KP2, 98 },
    { KEY_KP3, 99 },
    { KEY_KP0, 96 },
    { KEY_KPDOT, 110 },
    { KEY_102ND, 226 },
    { KEY_F11, 122 },
    { KEY_F12, 123 },
    { KEY_KPENTER, 13 },
    { KEY_RIGHTCTRL, 17 },
    { KEY_KPSLASH, 111 },
    { KEY_SYSRQ, 44 },
    { KEY_RIGHTALT, 18 },
    { KEY_HOME, 36 },
    { KEY_UP, 38 },
    { KEY_PAGEUP, 33 },
    { KEY_LEFT, 37 },
    { KEY_RIGHT, 39 },
    { KEY_END, 35 },
    { KEY_DOWN, 40 },
    { KEY_PAGEDOWN, 34 },
    { KEY_INSERT, 45 },
    { KEY_DELETE, 46 },
    { KEY_PAUSE, 19 },
    { KEY_LEFTMETA, 91 },
    { KEY_RIGHTMETA, 92 },
    { KEY_COMPOSE, 93 },
};

// Letter keys in code order, row by row.
constexpr struct {
    int First;
    std::string_view Letters;
} LetterRows[] = { { KEY_Q, "QWERTYUIOP" }, { KEY_A, "ASDFGHJKL" }, { KEY_Z, "ZXCVBNM" } };

// US characters of the OEM keys, unshifted.
constexpr struct {
    int Key;
    char Text;
} OemKeys[] = {
    { 186, ';' },
    { 187, '=' },
    { 188, ',' },
    { 189, '-' },
    { 190, '.' },
    { 191, '/' },
    { 192, '`' },
    { 219, '[' },
    { 220, '\\' },
    { 221, ']' },
    { 222, '\'' },
    { 226, '\\' },
};
}

int VirtualKeyFromEvdev(int Code)
{
    if (Code >= KEY_1 && Code <= KEY_9)
        return '1' + (Code - KEY_1);
    if (Code == KEY_0)
        return '0';
    if (Code >= KEY_F1 && Code <= KEY_F10)
        return 112 + (Code - KEY_F1);
    if (Code >= KEY_F13 && Code <= KEY_F24)
        return 124 + (Code - KEY_F13);
    for (const auto& Row : LetterRows) {
        const int Offset = Code - Row.First;
        if (Offset >= 0 && Offset < int(Row.Letters.size()))
            return Row.Letters[Offset];
    }
    for (const TKeyPair& P : Keys)
        if (P.Code == Code)
            return P.Key;
    return 0;
}

QString VirtualKeyText(int Key)
{
    if (Key > 0 && Key < 128)
        return QString(QChar(Key));
    for (const auto& Oem : OemKeys)
        if (Oem.Key == Key)
            return QString(QChar::fromLatin1(Oem.Text));
    return QString();
}
