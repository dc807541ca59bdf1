/*
 * Silences Qt's message output with a handler that ignores everything.
 */
#include "FuzzSetup.h"

#include <QtGlobal>

void QuietQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
