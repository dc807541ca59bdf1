/*
 * Stores the main window's geometry in the UI settings under /form/ and reads it back. The writer
 * keeps both the current and the restored rectangle along with the state. The reader picks which
 * of the two sets to read by that state.
 */
#include "shell/window/WindowBounds.h"

#include "settings/UISettings.h"
#include "shell/window/FormBase.h"

TWindowBounds SavedWindowBounds(const TUISettings& Settings, const QRect& Current, const QRect& Desktop)
{
    const bool Maximised = Settings.GetValue(u"/form/windowState"_qs, 0) == 2;
    // A maximised window's current rectangle fills the screen, so the restored_ set is read
    // instead; a fullscreen state, 3, reads the plain set.
    const QString Prefix = Maximised ? u"/form/restored_"_qs : u"/form/"_qs;
    const QRect Saved(Settings.GetValue(Prefix + u"left"_qs, Current.left()),
                      Settings.GetValue(Prefix + u"top"_qs, Current.top()),
                      Settings.GetValue(Prefix + u"width"_qs, Current.width()),
                      Settings.GetValue(Prefix + u"height"_qs, Current.height()));
    return {TFormBase::FitToDesktop(Saved, Desktop), Maximised};
}

void WriteWindowBounds(TUISettings& Settings, const QRect& Current, const QRect& Restored, int State)
{
    Settings.SetValue(u"/form/left"_qs, Current.left());
    Settings.SetValue(u"/form/top"_qs, Current.top());
    Settings.SetValue(u"/form/width"_qs, Current.width());
    Settings.SetValue(u"/form/height"_qs, Current.height());
    Settings.SetValue(u"/form/restored_left"_qs, Restored.left());
    Settings.SetValue(u"/form/restored_top"_qs, Restored.top());
    Settings.SetValue(u"/form/restored_width"_qs, Restored.width());
    Settings.SetValue(u"/form/restored_height"_qs, Restored.height());
    Settings.SetValue(u"/form/windowState"_qs, State);
}
