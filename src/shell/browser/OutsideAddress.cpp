/*
 * Builds the question asked before an address goes to the system's browser.
 */
#include "shell/browser/OutsideAddress.h"

QString OpenOutsideQuestion(const QUrl& Url)
{
    QString Server = Url.host();
    // -1 means the address names no port.
    if (Url.port() >= 0)
        Server += u':' + QString::number(Url.port());
    return u"Serwer: "_qs + Server + u"\nOtworzyć adres "_qs + Url.toString()
        + u" w przeglądarce systemowej?"_qs;
}
