#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineDownloadRequest>
#include <map>
#include <memory>

class IProgress;
class QWebEnginePage;
class QWidget;

// Shows one download in its progress window: the percentage while the size
// is known, a still bar while it is not; the window hides at 100 % and
// closes once the download is complete, cancelled, failed or gone.
class TDownloadIndicator
{
public:
    TDownloadIndicator(QWebEngineDownloadRequest* Item, std::shared_ptr<IProgress> Progress);

    QWebEngineDownloadRequest* Item() const { return FItem; }
    void SetItem(QWebEngineDownloadRequest* Item) { FItem = Item; }
    IProgress& Progress() const { return *FProgress; }
    // Brings the window up to date with the download; a cross pressed since
    // cancels it.
    void Update();

private:
    QPointer<QWebEngineDownloadRequest> FItem;
    std::shared_ptr<IProgress> FProgress;
};

// The name a download is saved under: the suggested one, or
// "DownloadedFile" when the address gives none.
QString DownloadName(const QString& Suggested);

// The downloads a window's page starts: where each file goes (the save
// dialog, or the folder set for unattended runs), its progress window, and
// the offer to open the file once complete. A download that fails or is
// cancelled leaves no part of the file behind.
class TDownloads : public QObject
{
    Q_OBJECT
public:
    // Window shows Page; it owns the dialogs while it is shown, else the
    // nearest shown window it belongs to does.
    TDownloads(QWebEnginePage* Page, QWidget* Window);

    // Every download is saved in Folder under its suggested name (made
    // unique), with no dialog. Empty: the user is asked where.
    static void SetFolder(const QString& Folder);

signals:
    // A download of the page has ended, in whatever way; emitted before the
    // question about opening the file.
    void Ended();

private:
    void Requested(QWebEngineDownloadRequest* Item);
    // Where the file goes; empty when the user gave up.
    QString TargetFor(const QWebEngineDownloadRequest& Item) const;
    void Updated(QWebEngineDownloadRequest* Item);
    // BrokenOff: the transfer broke off and the browser would resume it.
    void Finished(QWebEngineDownloadRequest* Item, bool BrokenOff);
    QWidget* DialogOwner() const;

    QWebEnginePage* FPage;
    QWidget* FWindow;
    // By download, not by address: a second download of the same address
    // gets a fresh window of its own.
    std::map<quint32, std::unique_ptr<TDownloadIndicator>> FIndicators;
    // Where each download accepted and not yet ended goes.
    std::map<quint32, QString> FSaving;
};
