/*
 * Drives the user's side of the update. The channel menu calls StartUpdate, which asks the user,
 * builds the installer URL and TLS settings from the settings, moves any earlier installer aside,
 * and hands the transfer to a TVerifiedDownload. Its Finished signal reaches Downloaded, which
 * closes the progress window and drops the download. On success, RunInstaller makes the file
 * executable, starts it with the installation prefix, this process's pid and the shell's own
 * arguments, and then calls FQuit. While FDownload is set a download is running, and only
 * Downloaded clears it.
 */
#include "shell/update/Update.h"

#include "core/Exception.h"
#include "core/ProgramFolder.h"
#include "settings/AppVersionInfo.h"
#include "settings/UISettings.h"
#include "shell/window/FormBase.h"
#include "shell/window/Progress.h"
#include "shell/update/ReleaseTrust.h"
#include "shell/update/RunFile.h"
#include "shell/program/Trace.h"
#include "shell/program/UI.h"
#include "shell/update/UpdateFolder.h"
#include "shell/update/UpdateInstaller.h"
#include "shell/update/UpdateServer.h"
#include "shell/update/VerifiedDownload.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QToolButton>

TUpdate::TUpdate(TFormBase& Owner, std::function<void()> Quit)
    : FOwner(Owner)
    , FQuit(std::move(Quit))
{
}

void TUpdate::BindButton(QToolButton* Button)
{
    auto* Menu = new QMenu(Button);
    Menu->setObjectName(u"updatePopup"_qs);
    connect(
        Menu->addAction(u"Wersja oficjalna"_qs), &QAction::triggered, this, [this] { StartUpdate(false); });
    connect(Menu->addAction(u"Wersja beta"_qs), &QAction::triggered, this, [this] { StartUpdate(true); });
    Button->setMenu(Menu);
    Button->setPopupMode(QToolButton::InstantPopup);
}

void TUpdate::StartUpdate(bool Beta)
{
    // Two downloads would write the same file.
    if (FDownload) {
        FOwner.Inform(u"Aktualizacja jest już pobierana."_qs);
        return;
    }
    if (!FOwner.Ask(
            u"Po pobraniu aktualizacji program zostanie zamknięty po czym uruchomiony ponownie. Kontynuować?"_qs))
        return;

    TUISettings& Settings = UI->Settings();
    // An unset host falls back to UpdateServer::DefaultHost, and InstallerUrl returns an invalid
    // URL for any value holding a path, user or scheme.
    const QString Host = Settings.GetValue(UpdateServer::HostKey, UpdateServer::DefaultHost);
    const QUrl Url = UpdateServer::InstallerUrl(Host, Beta);
    if (!Url.isValid()) {
        FOwner.Inform(u"Niepoprawny adres serwera aktualizacji w ustawieniach ("_qs + UpdateServer::HostKey
            + u"): "_qs + Host);
        return;
    }
    QSslConfiguration Tls;
    try {
        // The setting and the environment variable may each name a CA file; empty names are
        // skipped and a file without certificates throws, which the user is shown.
        Tls = UpdateServer::TlsConfiguration({ Settings.GetValue(UpdateServer::CaFileKey, QString()),
            qEnvironmentVariable(UpdateServer::CaFileVariable) });
    } catch (const Exception& E) {
        FOwner.Inform(E.Message());
        return;
    }

    const QString Folder = UpdateFolder::Path();
    if (!QDir().mkpath(Folder)) {
        FOwner.Inform(u"Nie można utworzyć folderu aktualizacji "_qs + Folder + u'.');
        return;
    }
    FInstaller = QDir(Folder).filePath(UpdateFolder::InstallerName());
    // When the rename fails the user has already been told, and no progress window or download is
    // created.
    if (!KeepEarlierInstaller(FInstaller))
        return;

    FProgress = TProgress::ShowProgress(&FOwner, u"Trwa pobieranie"_qs);
    // What CheckRelease must find in the manifest: the trusted keys, "beta" or "official", the
    // URL's file name (Kalvetor_UI.sh) and the running version.
    const TReleaseWanted Wanted { ReleaseTrust::Keys(), Beta ? u"beta"_qs : u"official"_qs, Url.fileName(),
        TAppVersionInfo(), ReleaseTrust::Channel() };
    // Parented to this, so the download is deleted with TUpdate, and FDownload, a QPointer,
    // becomes null if that happens first.
    FDownload = new TVerifiedDownload(Url, Wanted, FInstaller, Tls, FProgress, this);
    connect(FDownload, &TVerifiedDownload::Finished, this, &TUpdate::Downloaded);
    FDownload->Start();
}

bool TUpdate::KeepEarlierInstaller(const QString& Target)
{
    if (!QFile::exists(Target))
        return true;
    const QFileInfo Info(Target);
    const QString Kept
        = Info.dir().filePath(UpdateFolder::TimeStampedName(Info.fileName(), QDateTime::currentDateTime()));
    if (!QFile::rename(Target, Kept)) {
        FOwner.Inform(u"Nie można zmienić nazwy poprzedniego instalatora "_qs + Target + u'.');
        return false;
    }
    Trace(u"update"_qs, u"earlier installer kept as "_qs + Kept);
    return true;
}

void TUpdate::Downloaded(bool Saved, const QString& Problem)
{
    // Runs once per download, whether it succeeded, failed or was cancelled; the download is
    // deleted later because this call comes from its own signal.
    FProgress->Close();
    FProgress.reset();
    FDownload->deleteLater();
    FDownload = nullptr;
    if (!Saved) {
        FOwner.Inform(Problem);
        return;
    }
    RunInstaller();
}

void TUpdate::RunInstaller()
{
    // Only a verified installer becomes a program.
    QFile::setPermissions(FInstaller, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The installer's folder is both its working directory and the place of its log.
    const QString Folder = QFileInfo(FInstaller).absolutePath();
    const QStringList Arguments = UpdateInstaller::Arguments(
        UpdateInstaller::InstalledPrefix(ProgramFolder()), QCoreApplication::applicationPid(),
        QDir(Folder).filePath(UpdateFolder::InstallerLogName()), QCoreApplication::arguments().mid(1));
    if (!RunFile(FInstaller, Arguments, Folder)) {
        FOwner.Inform(u"Nie można uruchomić instalatora aktualizacji "_qs + FInstaller
            + u". Program działa dalej w obecnej wersji."_qs);
        return;
    }
    Trace(u"update"_qs, u"installer started: "_qs + FInstaller + u' ' + Arguments.join(u' '));
    // Reached only once the installer has started; if it cannot start, the shell keeps running.
    FQuit();
}
