#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class IProgress;
class QToolButton;
class TFormBase;
class TVerifiedDownload;

// The program's update. StartUpdate asks, downloads the official or the beta
// channel's installer into the download folder once its signed release
// manifest allows it (ReleaseCheck), starts it without questions and ends
// the shell, so that the installer can swap the program and start it again.
// A download that fails, is refused or is cancelled tells the user why and
// leaves the shell running.
class TUpdate : public QObject
{
    Q_OBJECT
public:
    // Owner asks and informs and holds the progress window; Quit ends the
    // shell once the installer runs.
    TUpdate(TFormBase& Owner, std::function<void()> Quit);

    void StartUpdate(bool Beta);
    // Gives Button the channel menu ("Wersja oficjalna", "Wersja beta").
    void BindButton(QToolButton* Button);

private:
    void Downloaded(bool Saved, const QString& Problem);
    // Moves an earlier installer out of the way; false (the user told) when
    // it cannot be moved.
    bool KeepEarlierInstaller(const QString& Target);
    void RunInstaller();

    TFormBase& FOwner;
    std::function<void()> FQuit;
    QPointer<TVerifiedDownload> FDownload;
    std::shared_ptr<IProgress> FProgress;
    QString FInstaller;
};
