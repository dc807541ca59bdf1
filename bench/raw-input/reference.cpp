// The reference of the raw-input benchmark: the devices layer alone in a
// bare Qt program, listening to one device on the X display, printing
// "code CODE MS" (milliseconds since the epoch) for each code it hears.
#include "devices/RawInput.h"
#include "devices/RawInputListner.h"
#include "devices/X11RawKeyboard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_raw_input_reference DEVICE-NAME\n");
        return 2;
    }
    auto Keyboard = TX11RawKeyboard::Open(u"/"_qs);
    if (!Keyboard) {
        std::fprintf(stderr, "no X display with XInput 2.2\n");
        return 1;
    }
    TRawInput RawInput(std::move(Keyboard));
    TRawInputListner Listner(nullptr, &RawInput);
    Listner.OnCode = [](TRawInputListner*, const QString& Code, const QString&) {
        const double At = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch();
        std::printf("code %s %.0f\n", Code.toUtf8().constData(), At);
        std::fflush(stdout);
    };
    Listner.SetDeviceName(QString::fromLocal8Bit(argv[1]));
    Listner.SetActive(true);
    std::printf("ready\n");
    std::fflush(stdout);
    return App.exec();
}
