#pragma once

#include "settings/UISettings.h"

#include <QString>
#include <functional>
#include <memory>

// Shows one message to the user (a modal box with an OK button in the shell)
// and returns once it has been acknowledged.
using TShowMessage = std::function<void(const QString& Text)>;

// Opens settings.json in Folder (the folder of the executable) and writes the
// tree it read over settings.json.backup (a backup that cannot be written is
// left as it was). A file that cannot be read, or is beyond the store's
// limits, is deleted and replaced by the backup, or else
// by an empty store, and ShowMessage tells the user which; a missing file
// beside a backup is restored from it the same way. When even that fails
// the store is file-less. Raises only what ShowMessage raises.
std::unique_ptr<TUISettings> LoadAndRepairSettings(const QString& Folder, const TShowMessage& ShowMessage);
