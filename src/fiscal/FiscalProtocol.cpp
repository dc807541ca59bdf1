/*
 * Maps protocol values to their display names and back. A value's name is the one at the same
 * index in the list, and a name is turned back into a value by its index.
 */
#include "fiscal/FiscalProtocol.h"

#include "core/TextUtils.h"

const QStringList& FiscalProtocolNames()
{
    static const QStringList Names{u"Thermal"_qs, u"Posnet"_qs, u"Novitus XML"_qs,
                                   u"Elzab"_qs,   u"Farex"_qs,  u"Emar"_qs};
    return Names;
}

QString FiscalProtocolName(TFiscalProtocol Protocol)
{
    const QStringList& Names = FiscalProtocolNames();
    // A negative or too large value gives an empty name rather than raising.
    return Protocol >= 0 && Protocol < Names.size() ? Names.at(Protocol) : QString();
}

TFiscalProtocol FiscalProtocolFromName(const QString& Name)
{
    return TFiscalProtocol(IndexText(Name, FiscalProtocolNames()));
}
