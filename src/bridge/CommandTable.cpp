/*
 * Names commands by their position in one table. Also reads a message's arguments as text, integer
 * or flag, with a default for a missing index.
 */
#include "bridge/CommandTable.h"

namespace {
const char* const CommandNames[CommandCount] = {
    "CEF_INITIALIZED",    "CEF_DESTROYTAB",     "CEF_CREATENEXTCHILD", "CEF_CREATENEXTTAB",
    "CEF_CHILDDESTROYED", "CEF_UPDATEUI",       "CEF_DEV_TOOLS",       "CEF_FULLSCREEN_TOOGLE",
    "CEF_DESTROY",        "CEF_UPDATECAPTION",  "WINDOW_CLOSE",        "fullScreen",
    "scanComboOcr",       "printReceipt",       "printTestReceipt",    "toogleMenu",
    "signOut",            "settings",           "update",              "saveSettings",
    "testFiscalSettings", "UI_OPEN_URL",        "supportedDomains",    "remoteHelp",
    "scanImage",          "pairDevice",         "pairDeviceCancel",    "showDevicePairForm",
    "closeDevicePairForm", "setConfig",         "setViewState",        "printDailyReport",
    "printMonthlyReport",
};
}

// Numbers outside the table, negative ones included, give an empty string.
QString CommandName(int Command)
{
    return Command >= 0 && Command < CommandCount ? QString::fromLatin1(CommandNames[Command]) : QString();
}

// Matching ignores case and returns the first index found, or -1 when nothing matches. For
// example, "PRINTRECEIPT" gives 13.
int FindCommand(const QString& Name)
{
    for (int i = 0; i < CommandCount; ++i)
        if (Name.compare(QLatin1String(CommandNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TAsyncMessageData::ArgText(int Index) const
{
    if (!HasArg(Index))
        return {};
    const QVariant& V = Args[Index];
    // A bool becomes "True" or "False", capitalised, unlike QVariant's own text.
    if (V.typeId() == QMetaType::Bool)
        return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return V.toString();
}

int TAsyncMessageData::ArgInt(int Index) const
{
    if (!HasArg(Index))
        return 0;
    const QVariant& V = Args[Index];
    // The string is trimmed first, so " 42 " gives 42. Text that is not a whole integer gives 0.
    if (V.typeId() == QMetaType::QString)
        return V.toString().trimmed().toInt();
    return V.toInt();
}

bool TAsyncMessageData::ArgBool(int Index) const
{
    if (!HasArg(Index))
        return false;
    const QVariant& V = Args[Index];
    // The string counts as true if it equals "true" in any case or parses to a non-zero integer.
    // So "TRUE" and "2" are true, while "yes" is false.
    if (V.typeId() == QMetaType::QString) {
        const QString T = V.toString().trimmed();
        return T.compare(u"true", Qt::CaseInsensitive) == 0 || (T.toInt() != 0);
    }
    return V.toBool();
}
