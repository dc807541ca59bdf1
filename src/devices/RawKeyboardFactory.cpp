#include "devices/RawKeyboardFactory.h"

#include "devices/EvdevRawKeyboard.h"
#ifdef KALVETOR_HAVE_XINPUT2
#include "devices/X11RawKeyboard.h"
#endif

std::unique_ptr<TRawKeyboard> CreateRawKeyboard(const QString& Kind, const QString& Root)
{
#ifdef KALVETOR_HAVE_XINPUT2
    if (Kind != u"evdev" && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (auto X11 = TX11RawKeyboard::Open(Root))
            return X11;
        if (Kind == u"x11")
            qWarning("raw input: no X display with XInput 2.2, reading evdev instead");
    }
#endif
    return std::make_unique<TEvdevRawKeyboard>(Root);
}
