#pragma once

#include "devices/RawKeyboard.h"

#include <memory>

// The platform layer chosen at start: Kind "x11" or "evdev", or empty for
// the default, X11 where an X display with XInput 2.2 answers and evdev
// elsewhere (Wayland, kiosk sessions without X). X11 asked for but not
// available falls back to evdev. Root: see TEvdevRawKeyboard.
std::unique_ptr<TRawKeyboard> CreateRawKeyboard(const QString& Kind, const QString& Root);
