#pragma once

#include <QString>
#include <QVariantList>

// Commands a window performs, by index. The page's forwarded calls and the
// windows' own deferred browser events share this table.
enum TCommand : int {
    cmdCefInitialized,
    cmdCefDestroyTab,
    cmdCefCreateNextChild,
    cmdCefCreateNextTab,
    cmdCefChildDestroyed,
    cmdCefUpdateUi,
    cmdCefDevTools,
    cmdCefFullscreenToogle,
    cmdCefDestroy,
    cmdCefUpdateCaption,
    cmdWindowClose,
    cmdFullScreen,
    cmdScanComboOcr,
    cmdPrintReceipt,
    cmdPrintTestReceipt,
    cmdToogleMenu,
    cmdSignOut,
    cmdSettings,
    cmdUpdate,
    cmdSaveSettings,
    cmdTestFiscalSettings,
    cmdUiOpenUrl,
    cmdSupportedDomains,
    cmdRemoteHelp,
    cmdScanImage,
    cmdPairDevice,
    cmdPairDeviceCancel,
    cmdShowDevicePairForm,
    cmdCloseDevicePairForm,
    cmdSetConfig,
    cmdSetViewState,
    cmdPrintDailyReport,
    cmdPrintMonthlyReport,
    CommandCount
};

QString CommandName(int Command);
// Index of the command with that name, letter case ignored; -1 when unknown.
int FindCommand(const QString& Name);

// One queued command with its arguments (bool, int, double or QString).
struct TAsyncMessageData {
    int Command = -1;
    QVariantList Args;

    bool HasArg(int Index) const { return Index >= 0 && Index < Args.size(); }
    QString ArgText(int Index) const;
    int ArgInt(int Index) const;
    bool ArgBool(int Index) const;
};
