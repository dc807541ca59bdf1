#pragma once

#include <string>
#include <vector>

// A key of a US keyboard as a USB keyboard reports it (HID usage), as the
// kernel names it (evdev code) and as X names its symbol.
struct TSimKey {
    const char* XName;
    int Evdev;
    int HidUsage;
};

struct TKeyStep {
    TSimKey Key;
    bool Down;
};

// The key presses and releases that type Text as a scanner does: capitals
// and shifted characters with the left Shift around them, then Return
// unless Enter is false. "{NAME}" presses and releases a named key
// (ENTER, TAB, ESC, SHIFT, CTRL, ALT, KP0 to KP9, KPENTER, BACKSPACE),
// "{+NAME}" only presses it, "{-NAME}" only releases it. Throws
// std::invalid_argument for a character or name it cannot type.
std::vector<TKeyStep> StepsForText(const std::string& Text, bool Enter);
