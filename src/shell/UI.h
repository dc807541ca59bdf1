#pragma once

#include "bridge/UiScript.h"
#include "shell/ShellOptions.h"

#include <QObject>
#include <QStringList>
#include <memory>

class QWebEngineProfile;
class TRawInput;
class TUISettings;

// The process-wide data of the shell, created before the first window and
// destroyed after the last: the settings store, the supported domains and
// the browser profile every window shares.
class TUI : public QObject {
    Q_OBJECT
public:
    explicit TUI(const TShellOptions& Options, QObject* Parent = nullptr);
    // Writes the settings if anything changed.
    ~TUI() override;

    TUISettings& Settings() { return *FSettings; }
    // The keyboard readers' manager, enabled from the start.
    TRawInput* RawInput() const { return FRawInput.get(); }
    const TShellOptions& Options() const { return FOptions; }
    QWebEngineProfile* Profile() const { return FProfile; }

    const QStringList& SupportedDomains() const { return FSupportedDomains; }
    // The service's own fragment stays first, then the page's list.
    void SetSupportedDomains(const QString& Csv);
    bool IsSupportedUrl(const QUrl& Url) const;

    const TUiPageValues& PageValues() const { return FPageValues; }
    // The settings copy that new documents' `ui.getConfig` starts from: the
    // tree just pushed to a page, then each setConfig of a page on top.
    void PageSettingsPushed(const QString& Json);
    void PageSettingChanged(const QString& Path, const QString& Value);
    // Serial ports come and go (USB adapters): called as a page starts
    // loading, so its `ui.getComPorts` lists the ports of that moment.
    void RefreshComPorts();

    // Folder of settings.json and settings.json.backup.
    QString SettingsFolder() const { return FOptions.DataDir; }

private:
    void SetupProfile();
    void InstallUiScript();

    TShellOptions FOptions;
    std::unique_ptr<TUISettings> FSettings;
    std::unique_ptr<TRawInput> FRawInput;
    QStringList FSupportedDomains;
    TUiPageValues FPageValues;
    std::unique_ptr<TUISettings> FPageCopy;
    QString FWebChannelJs;
    QWebEngineProfile* FProfile = nullptr;
};

extern TUI* UI;

// Chromium switches and environment that must be in place before the
// application object exists.
void PrepareBrowserRuntime(const TShellOptions& Options);
