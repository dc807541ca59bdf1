/*
 * Builds the settings dialog's port offer as compact JSON from the serial ports present now and
 * the saved port's stable name.
 */
#include "shell/browser/PortChoices.h"

#include "fiscal/transport/SerialPortList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString PortChoicesJson(const QString& SavedPort)
{
    QJsonArray Ports;
    for (const TSerialPort& P : ListSerialPortDetails())
        Ports.append(QJsonObject { { u"name"_qs, P.Name }, { u"label"_qs, P.Label } });
    // A blank or whitespace-only saved port gives an empty "stable".
    const QString Stable = SavedPort.trimmed().isEmpty() ? QString() : StableSerialName(SavedPort.trimmed());
    return QString::fromUtf8(QJsonDocument(QJsonObject { { u"ports"_qs, Ports }, { u"stable"_qs, Stable } })
                                 .toJson(QJsonDocument::Compact));
}
