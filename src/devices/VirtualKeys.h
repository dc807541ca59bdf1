#pragma once

#include <QString>

// Linux key codes (evdev KEY_*, the X server's keycodes less 8) as Windows
// virtual-key codes, the codes the listeners' rules are written in. The
// mapping is by key position on a US keyboard, as a scanner's HID usages are:
// letters give their upper-case codes, the keypad 96 to 105, both Shift keys
// 16. 0 for a key without a virtual-key code.
int VirtualKeyFromEvdev(int Code);

// What a key adds to a code being collected: the character with the key's
// code below 128; for the OEM punctuation keys (186 to 192, 219 to 223, 226)
// the character the key types unshifted on a US keyboard; nothing for the
// other codes of 128 and above (lock keys, media and browser keys).
QString VirtualKeyText(int Key);
