/*
 * Checks the device in order and starts it only when attached, mapping each outcome to a button
 * state.
 */
#include "capture/ocr/ComboOcrButton.h"

#include "capture/ocr/ComboOcrWrapper.h"

TOcrButtonState InitOcr(TComboOcrWrapper& Ocr)
{
    if (!Ocr.InitDevice())
        return TOcrButtonState::Hidden;
    if (!Ocr.IsDeviceConnected())
        return TOcrButtonState::Disabled;
    Ocr.Start();
    return TOcrButtonState::Ready;
}
