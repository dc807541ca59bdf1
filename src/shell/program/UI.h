#pragma once

#include "bridge/UiResults.h"
#include "bridge/UiValues.h"
#include "shell/program/ShellOptions.h"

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
    // The start list (the service's domain) stays first, then the entries
    // of the page's list that AcceptedPageDomains lets in.
    void SetSupportedDomains(const QString& Csv);
    bool IsSupportedUrl(const QUrl& Url) const;

    // What a supported document's `ui` reads from the shell; the serial
    // ports are listed anew each time (USB adapters come and go).
    TUiPageValues PageValues() const;
    // The settings copy that documents' `ui.getConfig` read from: the tree
    // just pushed to a page, then each setConfig of a page on top.
    void PageSettingsPushed(const QString& Json);
    void PageSettingChanged(const QString& Path, const QString& Value);

    // Files waiting for a page's isolated world to fetch them (scans).
    TUiResults& Results() { return FResults; }

    // Folder of settings.json and settings.json.backup.
    QString SettingsFolder() const { return FOptions.DataDir; }

private:
    void SetupProfile();
    void InstallUiScripts();

    TShellOptions FOptions;
    std::unique_ptr<TUISettings> FSettings;
    std::unique_ptr<TRawInput> FRawInput;
    QStringList FStartDomains;
    QStringList FSupportedDomains;
    // Computed once: the version, the key, the name and the protocols.
    TUiPageValues FFixedValues;
    std::unique_ptr<TUISettings> FPageCopy;
    TUiResults FResults;
    QWebEngineProfile* FProfile = nullptr;
};

extern TUI* UI;
