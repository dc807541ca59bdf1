#pragma once

#include "bridge/UiScript.h"

// The values the page's `ui` answers by itself, computed once per process
// (the supported domains are filled in by the data module).
TUiPageValues CurrentPageValues();
// "Kalvetor UI V<minor>.<build>: ", the start of every main window caption.
QString CaptionPrefix();
