#pragma once

#include "settings/UISettings.h"

#include <QString>

// Copies the values of the earlier version's settings.ini into Settings, once:
// only while Folder (the folder of the executable) holds settings.ini and no
// settings.json. The INI file is left in place; the values reach settings.json
// at the store's next write, after which this does nothing. A window value
// that is missing or not a whole number is not copied, so the window keeps
// its current one. Returns whether anything was copied; never raises.
bool MigrateLegacySettings(const QString& Folder, TUISettings& Settings);
