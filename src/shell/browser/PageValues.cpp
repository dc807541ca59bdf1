/*
 * Collects, fresh on each call, the values the page's `ui` answers by itself, and builds the
 * window caption prefix; both read the version from a newly made TAppVersionInfo.
 */
#include "shell/browser/PageValues.h"

#include "core/Exception.h"
#include "core/IStringList.h"
#include "fiscal/Fiscalizer.h"
#include "settings/AppVersionInfo.h"
#include "settings/HardwareKey.h"
#include "settings/WorkstationName.h"

TUiPageValues CurrentPageValues()
{
    const TAppVersionInfo Version;
    TUiPageValues Values;
    // The major number is left out: minor 4 and build 17 give "4.17_DESKTOP".
    Values.Version = QStringLiteral("%1.%2_%3").arg(Version.Minor()).arg(Version.Build()).arg(u"DESKTOP"_qs);
    try {
        Values.HardwareKey = GetHardwareKey();
    } catch (const Exception&) {
        // The page gets an empty key when the disks cannot be listed.
    }
    Values.DeviceName = GetWorkstationName();
    Values.FiscalProtocolsJson = TmtFiscalizer::GetFiscalProtocols()->ToJSON();
    Values.ComPortsJson = TmtFiscalizer::GetComPorts()->ToJSON();
    return Values;
}

QString CaptionPrefix()
{
    const TAppVersionInfo Version;
    return QStringLiteral("Kalvetor UI V%1.%2: ").arg(Version.Minor()).arg(Version.Build());
}
