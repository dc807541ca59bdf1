#pragma once

class TComboOcrWrapper;

// What the reader's top-bar button shows: hidden when there is no reader,
// visible but disabled for a reader library without an attached device,
// enabled with green text when the reader is ready.
enum class TOcrButtonState { Hidden, Disabled, Ready };

// Initialises the device behind a created wrapper and starts it when it is
// attached; the result is the state the button takes.
TOcrButtonState InitOcr(TComboOcrWrapper& Ocr);
