#pragma once

#include <QNetworkReply>
#include <QString>

// Why a transfer failed, for the person at the till, as a clause that
// follows "Nie udało się pobrać ...: ": what they can check (the network,
// the server), then Qt's own text in parentheses for the technician.
QString NetworkErrorText(QNetworkReply::NetworkError Error, const QString& Technical);
