#pragma once

#include <QString>
#include <QStringList>

// The printer protocol families, in the order the settings and the page
// number them. A value outside the list (an unknown name in the settings)
// is kept as is and served by the Thermal driver.
enum TFiscalProtocol : int {
    fpThermal = 0,
    fpPosnet = 1,
    fpNovitusXML = 2,
    fpElzab = 3,
    fpFarex = 4,
    fpEmar = 5,
};

// "Thermal" ... "Emar", in enumeration order.
const QStringList& FiscalProtocolNames();
// Empty for a value outside the list.
QString FiscalProtocolName(TFiscalProtocol Protocol);
// Letter case is ignored; an unknown or empty name gives -1.
TFiscalProtocol FiscalProtocolFromName(const QString& Name);
