#pragma once

#include <QRect>

class TUISettings;

// The main window's size, position and state as kept in the settings under
// "/form/...": state 0 normal, 1 minimised, 2 maximised, 3 fullscreen.
struct TWindowBounds {
    QRect Rect;
    bool Maximised = false;
};

// What the window takes when it is first shown: a saved maximised window gets
// its restored rectangle and is maximised again; any other state starts as a
// normal window with the saved rectangle. Missing values keep Current; the
// rectangle is pulled back onto Desktop.
TWindowBounds SavedWindowBounds(const TUISettings& Settings, const QRect& Current, const QRect& Desktop);

// Current is the window's rectangle as it is, Restored the one it returns to
// from maximised or fullscreen.
void WriteWindowBounds(TUISettings& Settings, const QRect& Current, const QRect& Restored, int State);
