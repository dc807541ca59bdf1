#include "shell/browser/Downloads.h"

#include "shell/browser/DownloadErrorText.h"

#include "shell/window/MessageBoxes.h"
#include "shell/window/Progress.h"
#include "shell/update/RunFile.h"
#include "shell/program/Trace.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace
{
QString Folder;

// Name in Folder, or "name (N).ext" with the first N that names no file.
QString UniquePath(const QString& Folder, const QString& Name)
{
    const QDir Dir(Folder);
    const QFileInfo Info(Name);
    const QString Suffix = Info.suffix().isEmpty() ? QString() : u'.' + Info.suffix();
    QString Path = Dir.filePath(Name);
    for (int N = 1; QFileInfo::exists(Path); ++N)
        Path = Dir.filePath(Info.completeBaseName() + QStringLiteral(" (%1)").arg(N) + Suffix);
    return Path;
}

// By its state: isFinished() follows only after the state's signal.
bool IsOver(const QWebEngineDownloadRequest& Item)
{
    const auto State = Item.state();
    return State == QWebEngineDownloadRequest::DownloadCompleted
        || State == QWebEngineDownloadRequest::DownloadCancelled
        || State == QWebEngineDownloadRequest::DownloadInterrupted;
}
}

TDownloadIndicator::TDownloadIndicator(QWebEngineDownloadRequest* Item, std::shared_ptr<IProgress> Progress)
    : FItem(Item)
    , FProgress(std::move(Progress))
{
}

void TDownloadIndicator::Update()
{
    if (!FItem) {
        FProgress->Close();
        return;
    }
    if (FProgress->Canceled() && !IsOver(*FItem))
        FItem->cancel();
    if (IsOver(*FItem)) {
        FProgress->Close();
        return;
    }
    const qint64 Total = FItem->totalBytes();
    // Nothing to measure against: the bar stays where it is.
    if (Total <= 0)
        return;
    FProgress->SetMax(100);
    FProgress->SetPosition(int(FItem->receivedBytes() * 100 / Total));
    if (FProgress->GetPosition() == 100)
        FProgress->Hide();
}

TDownloads::TDownloads(QWebEnginePage* Page, QWidget* Window)
    : QObject(Window)
    , FPage(Page)
    , FWindow(Window)
{
    // The profile announces the downloads of every window; each window
    // takes those of its own page.
    connect(Page->profile(), &QWebEngineProfile::downloadRequested, this, &TDownloads::Requested);
}

void TDownloads::SetFolder(const QString& Value)
{
    Folder = Value.trimmed();
}

QWidget* TDownloads::DialogOwner() const
{
    // A popup opened only for a download may never be shown.
    QWidget* W = FWindow;
    while (!W->isVisible() && W->parentWidget())
        W = W->parentWidget();
    return W;
}

QString DownloadName(const QString& Suggested)
{
    // The engine never suggests an empty name: an address without one gets
    // its placeholder, which means nothing to the person saving the file.
    const QString Name = Suggested.trimmed();
    if (Name.isEmpty() || QFileInfo(Name).completeBaseName() == u"qwe_download")
        return u"DownloadedFile"_qs;
    return Name;
}

QString TDownloads::TargetFor(const QWebEngineDownloadRequest& Item) const
{
    const QString Name = DownloadName(Item.suggestedFileName());
    if (!Folder.isEmpty()) {
        QDir().mkpath(Folder);
        return UniquePath(Folder, Name);
    }
    return QFileDialog::getSaveFileName(
        DialogOwner(), u"Zapisz pobrany plik"_qs, QDir(Item.downloadDirectory()).filePath(Name));
}

void TDownloads::Requested(QWebEngineDownloadRequest* Item)
{
    if (Item->page() != FPage || Item->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    if (FSaving.contains(Item->id())) {
        // The browser asks again to resume a transfer that broke off. Not
        // resumed: the download has failed, and what arrived goes. Its
        // updates stop first, so the cancel does not end it a second time.
        disconnect(Item, nullptr, this, nullptr);
        Item->cancel();
        Finished(Item, true);
        return;
    }
    const QString Path = TargetFor(*Item);
    if (Path.isEmpty()) {
        Trace(u"download"_qs, u"not saved "_qs + Item->url().toString());
        Item->cancel();
        emit Ended();
        return;
    }
    const QFileInfo Target(Path);
    Item->setDownloadDirectory(Target.absolutePath());
    Item->setDownloadFileName(Target.fileName());
    const auto Update = [this, Item] { Updated(Item); };
    connect(Item, &QWebEngineDownloadRequest::receivedBytesChanged, this, Update);
    connect(Item, &QWebEngineDownloadRequest::totalBytesChanged, this, Update);
    connect(Item, &QWebEngineDownloadRequest::stateChanged, this, Update);
    FSaving.emplace(Item->id(), Path);
    Item->accept();
    Trace(u"download"_qs, u"saving "_qs + Item->url().toString() + u" to "_qs + Path);
    Updated(Item);
}

void TDownloads::Updated(QWebEngineDownloadRequest* Item)
{
    auto Found = FIndicators.find(Item->id());
    if (Found == FIndicators.end()) {
        // A download done at once needs no progress window; one that has
        // not begun gets it with its first bytes.
        if (IsOver(*Item)) {
            Finished(Item, false);
            return;
        }
        if (Item->receivedBytes() == 0)
            return;
        const std::shared_ptr<IProgress> Progress
            = TProgress::ShowProgress(DialogOwner(), u"Trwa pobieranie"_qs);
        // Cancelled at once: a stalled transfer brings no next update.
        Progress->SetOnCancel([Item = QPointer(Item)] {
            if (Item && !IsOver(*Item))
                Item->cancel();
        });
        Found = FIndicators.emplace(Item->id(), std::make_unique<TDownloadIndicator>(Item, Progress)).first;
        Found->second->Update();
        const auto* Window = dynamic_cast<const QWidget*>(Progress.get());
        Trace(u"download"_qs,
            QStringLiteral("progress shown %1x%2, bar 0-%3, size %4")
                .arg(Window->width())
                .arg(Window->height())
                .arg(Progress->GetMax())
                .arg(Item->totalBytes() > 0 ? QString::number(Item->totalBytes()) : u"unknown"_qs));
    }
    TDownloadIndicator& Indicator = *Found->second;
    Indicator.SetItem(Item);
    Indicator.Update();
    if (IsOver(*Item))
        Finished(Item, false);
}

void TDownloads::Finished(QWebEngineDownloadRequest* Item, bool BrokenOff)
{
    disconnect(Item, nullptr, this, nullptr);
    FIndicators.erase(Item->id());
    // The path chosen, not the item's: a request to resume resets it.
    const QString Path = FSaving.at(Item->id());
    FSaving.erase(Item->id());
    const auto State = Item->state();
    const bool Complete = State == QWebEngineDownloadRequest::DownloadCompleted && !BrokenOff;
    const bool Failed = State == QWebEngineDownloadRequest::DownloadInterrupted || BrokenOff;
    const QString Reason = BrokenOff
        ? DownloadErrorText(QWebEngineDownloadRequest::NetworkDisconnected, QString())
        : DownloadErrorText(Item->interruptReason(), Item->interruptReasonString());
    if (!Complete) {
        // A part must never pass for the file.
        if (QFile::exists(Path) && !QFile::remove(Path))
            Trace(u"download"_qs, u"cannot remove the part of "_qs + Path, true);
        Trace(u"download"_qs, (Failed ? u"failed ("_qs + Reason + u") "_qs : u"cancelled "_qs) + Path);
    }
    // A popup that was only there for this download goes first.
    emit Ended();
    if (Failed) {
        TMessageBoxes::Inform(DialogOwner(), QString(),
            u"Nie udało się pobrać pliku "_qs + QFileInfo(Path).fileName() + u". "_qs + Reason);
        return;
    }
    if (!Complete)
        return;
    Trace(u"download"_qs, u"complete "_qs + Path);
    if (TMessageBoxes::Ask(DialogOwner(), u"Otworzyć pobrany plik?"_qs) && !RunFile(Path))
        Trace(u"download"_qs, u"cannot open "_qs + Path, true);
}
