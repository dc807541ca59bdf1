#include "KeySteps.h"

#include <cstring>
#include <linux/input-event-codes.h>
#include <stdexcept>

namespace {
const TSimKey Shift { "Shift_L", KEY_LEFTSHIFT, 0xE1 };
const TSimKey Return { "Return", KEY_ENTER, 0x28 };

const struct {
    const char* Token;
    TSimKey Key;
} NamedKeys[] = {
    { "ENTER", Return },
    { "TAB", { "Tab", KEY_TAB, 0x2B } },
    { "ESC", { "Escape", KEY_ESC, 0x29 } },
    { "SHIFT", Shift },
    { "CTRL", { "Control_L", KEY_LEFTCTRL, 0xE0 } },
    { "ALT", { "Alt_L", KEY_LEFTALT, 0xE2 } },
    { "BACKSPACE", { "BackSpace", KEY_BACKSPACE, 0x2A } },
    { "KPENTER", { "KP_Enter", KEY_KPENTER, 0x58 } },
    { "KP1", { "KP_1", KEY_KP1, 0x59 } },
    { "KP2", { "KP_2", KEY_KP2, 0x5A } },
    { "KP3", { "KP_3", KEY_KP3, 0x5B } },
    { "KP4", { "KP_4", KEY_KP4, 0x5C } },
    { "KP5", { "KP_5", KEY_KP5, 0x5D } },
    { "KP6", { "KP_6", KEY_KP6, 0x5E } },
    { "KP7", { "KP_7", KEY_KP7, 0x5F } },
    { "KP8", { "KP_8", KEY_KP8, 0x60 } },
    { "KP9", { "KP_9", KEY_KP9, 0x61 } },
    { "KP0", { "KP_0", KEY_KP0, 0x62 } },
};

// Unshifted punctuation, and the shifted characters of each key.
const struct {
    char Plain;
    char Shifted;
    TSimKey Key;
} Punctuation[] = {
    { '-', '_', { "minus", KEY_MINUS, 0x2D } },
    { '=', '+', { "equal", KEY_EQUAL, 0x2E } },
    { '[', '{', { "bracketleft", KEY_LEFTBRACE, 0x2F } },
    { ']', '}', { "bracketright", KEY_RIGHTBRACE, 0x30 } },
    { '\\', '|', { "backslash", KEY_BACKSLASH, 0x31 } },
    { ';', ':', { "semicolon", KEY_SEMICOLON, 0x33 } },
    { '\'', '"', { "apostrophe", KEY_APOSTROPHE, 0x34 } },
    { '`', '~', { "grave", KEY_GRAVE, 0x35 } },
    { ',', '<', { "comma", KEY_COMMA, 0x36 } },
    { '.', '>', { "period", KEY_DOT, 0x37 } },
    { '/', '?', { "slash", KEY_SLASH, 0x38 } },
    { ' ', ' ', { "space", KEY_SPACE, 0x2C } },
};

const char* const DigitShifted = ")!@#$%^&*(";
const char* const XDigits[] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9" };
const char* const XLetters[] = { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z" };
// evdev codes of the letters a to z (keyboard rows, not the alphabet).
const int LetterCodes[] = { KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K,
    KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z };

TSimKey Digit(int D)
{
    // HID usages run 1..9, 0; evdev codes likewise.
    const int Index = D == 0 ? 9 : D - 1;
    return { XDigits[D], KEY_1 + Index, 0x1E + Index };
}

// The key of a character and whether Shift is held for it.
bool KeyOf(char C, TSimKey& Key, bool& Shifted)
{
    Shifted = false;
    if (C >= '0' && C <= '9') {
        Key = Digit(C - '0');
        return true;
    }
    if (const char* At = std::strchr(DigitShifted, C); At && C) {
        Key = Digit(int(At - DigitShifted));
        Shifted = true;
        return true;
    }
    if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z')) {
        const int I = (C | 0x20) - 'a';
        Key = { XLetters[I], LetterCodes[I], 0x04 + I };
        Shifted = C <= 'Z';
        return true;
    }
    for (const auto& P : Punctuation) {
        if (C == P.Plain || C == P.Shifted) {
            Key = P.Key;
            Shifted = C != P.Plain;
            return true;
        }
    }
    return false;
}

TSimKey NamedKey(const std::string& Token)
{
    for (const auto& N : NamedKeys)
        if (Token == N.Token)
            return N.Key;
    throw std::invalid_argument("unknown key {" + Token + "}");
}
}

std::vector<TKeyStep> StepsForText(const std::string& Text, bool Enter)
{
    std::vector<TKeyStep> Steps;
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == '{') {
            const size_t End = Text.find('}', I);
            if (End == std::string::npos)
                throw std::invalid_argument("unterminated { in " + Text);
            std::string Token = Text.substr(I + 1, End - I - 1);
            I = End;
            const char Mode = Token.empty() ? 0 : Token[0];
            if (Mode == '+' || Mode == '-')
                Token.erase(0, 1);
            const TSimKey Key = NamedKey(Token);
            if (Mode != '-')
                Steps.push_back({ Key, true });
            if (Mode != '+')
                Steps.push_back({ Key, false });
            continue;
        }
        TSimKey Key {};
        bool Shifted = false;
        if (!KeyOf(C, Key, Shifted))
            throw std::invalid_argument(std::string("cannot type the character '") + C + "'");
        if (Shifted)
            Steps.push_back({ Shift, true });
        Steps.push_back({ Key, true });
        Steps.push_back({ Key, false });
        if (Shifted)
            Steps.push_back({ Shift, false });
    }
    if (Enter) {
        Steps.push_back({ Return, true });
        Steps.push_back({ Return, false });
    }
    return Steps;
}
