#pragma once

#include <QString>

// Start at logon of the current user. On Linux an entry is an XDG autostart
// file "<Name>.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart).

// Whether an enabled entry of that name starts a program.
bool GetAutorun(const QString& Name);
// Writes (Enable) or removes the entry; never raises: a failure is written to
// the debug log and the entry stays as it was.
void SetAutorun(const QString& Name, const QString& Path, bool Enable);
// The folder that holds the entries.
QString AutostartFolder();
