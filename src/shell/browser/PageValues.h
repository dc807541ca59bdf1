#pragma once

#include "bridge/UiValues.h"

// The values the page's `ui` answers by itself, as they are now (the data
// module keeps them and adds the settings copy).
TUiPageValues CurrentPageValues();
// "Kalvetor UI V<minor>.<build>: ", the start of every main window caption.
QString CaptionPrefix();
