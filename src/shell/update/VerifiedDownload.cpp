/*
 * Fetches the manifest, then its signature, each capped at MaxManifestSize, and gives both to
 * CheckRelease. Once the release is accepted, the installer streams into the partial file.
 * DataArrived hashes and writes each block and fails as soon as more bytes arrive than the
 * manifest's size. FileArrived checks the status, length, size and SHA-256, syncs the file to disk
 * and renames it to Target. FReply always names the current request. FDone makes Succeed and Fail
 * final, so Finished is emitted at most once, and Fail aborts the reply and removes the partial
 * file.
 */
#include "shell/update/VerifiedDownload.h"

#include "core/FileErrorText.h"
#include "settings/AppVersionInfo.h"
#include "shell/window/Progress.h"
#include "shell/update/NetworkErrorText.h"
#include "shell/program/Trace.h"
#include "shell/update/UpdateFolder.h"
#include "shell/update/UpdateServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <unistd.h>

namespace
{
// A manifest and its signature are a few lines; anything much longer is not
// one.
const qint64 MaxManifestSize = 64 * 1024;
// A server that sends nothing for this long is given up.
const int StallTimeoutMs = 60 * 1000;

// Failed wraps transfer problems and Refused wraps releases that were turned down; both tell the
// user the current version keeps running.
QString Failed(const QString& Why)
{
    return u"Nie udało się pobrać aktualizacji: "_qs + Why + u". Program działa dalej w obecnej wersji."_qs;
}

QString Refused(const QString& Why)
{
    return u"Aktualizacja nie została zainstalowana: "_qs + Why
        + u". Program działa dalej w obecnej wersji."_qs;
}
}

TVerifiedDownload::TVerifiedDownload(const QUrl& Url, const TReleaseWanted& Wanted, const QString& Target,
    const QSslConfiguration& Tls, std::shared_ptr<IProgress> Progress, QObject* Parent)
    : QObject(Parent)
    , FUrl(Url)
    , FWanted(Wanted)
    , FTarget(Target)
    , FTls(Tls)
    , FProgress(std::move(Progress))
    , FNetwork(new QNetworkAccessManager(this))
    , FPartial(Target + UpdateFolder::DownloadingSuffix())
{
    // Redirects are followed, but never from https to http.
    FNetwork->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The cancel callback captures this, so the destructor clears it from the shared progress
    // window.
    if (FProgress)
        FProgress->SetOnCancel([this] { Cancel(); });
}

TVerifiedDownload::~TVerifiedDownload()
{
    if (FProgress)
        FProgress->SetOnCancel(nullptr);
    // An empty problem aborts any reply and removes the partial file without emitting Finished.
    // Once FDone is set it does nothing, so after Succeed the renamed installer, which FPartial
    // now names, is kept.
    Fail(QString());
}

QNetworkReply* TVerifiedDownload::Get(const QUrl& Url)
{
    QNetworkRequest Request(Url);
    Request.setSslConfiguration(FTls);
    Request.setTransferTimeout(StallTimeoutMs);
    // AlwaysNetwork keeps a cached manifest or installer from being reused.
    Request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    Request.setHeader(QNetworkRequest::UserAgentHeader, u"Kalvetor_UI/"_qs + TAppVersionInfo().Text());
    // Each new request replaces FReply, and handlers of earlier replies compare against it to
    // ignore late signals.
    FReply = FNetwork->get(Request);
    return FReply;
}

void TVerifiedDownload::Start()
{
    const QUrl Manifest = UpdateServer::ManifestUrl(FUrl);
    Trace(u"update"_qs, u"manifest "_qs + Manifest.toString());
    // The signature is requested only after the whole manifest has arrived; Text is captured by
    // value for the second callback.
    GetSmall(Manifest, u"serwer nie udostępnia poprawnego opisu wydania"_qs, [this](const QByteArray& Text) {
        GetSmall(UpdateServer::SignatureUrl(FUrl), u"serwer nie udostępnia poprawnego podpisu wydania"_qs,
            [this, Text](const QByteArray& Signature) { ReleaseArrived(Text, Signature); });
    });
}

void TVerifiedDownload::GetSmall(
    const QUrl& Url, const QString& Invalid, std::function<void(const QByteArray&)> Then)
{
    QNetworkReply* Reply = Get(Url);
    connect(Reply, &QNetworkReply::readyRead, this, [this, Reply, Invalid] {
        // A reply buffering more than 64 KiB of unread data is failed at once instead of being
        // read to its end.
        if (Reply->bytesAvailable() > MaxManifestSize)
            Fail(Failed(Invalid));
    });
    connect(Reply, &QNetworkReply::finished, this, [this, Reply, Then = std::move(Then)] {
        // A reply that was aborted, or replaced by a later request, is ignored here.
        if (FDone || FReply != Reply)
            return;
        Reply->deleteLater();
        const QString Problem = TransferProblem(Reply);
        if (!Problem.isEmpty()) {
            Fail(Failed(Problem));
            return;
        }
        // The read is capped as well; anything larger was already failed by the readyRead check.
        Then(Reply->read(MaxManifestSize));
    });
}

void TVerifiedDownload::ReleaseArrived(const QByteArray& Manifest, const QByteArray& Signature)
{
    // A verdict without Release carries the Problem that is shown to the user.
    const TReleaseVerdict Verdict
        = CheckRelease(Manifest, Signature, FWanted, QDateTime::currentDateTimeUtc());
    if (!Verdict.Release) {
        Fail(Refused(Verdict.Problem));
        return;
    }
    FRelease = *Verdict.Release;
    Trace(u"update"_qs,
        u"release "_qs + FRelease.Version.Text() + u' ' + FRelease.Channel + u", signed, expires "_qs
            + FRelease.Expires.toString(Qt::ISODate));

    // Truncate drops whatever an earlier, interrupted download left in the .download file.
    if (!FPartial.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Fail(u"Nie można zapisać aktualizacji. "_qs + FileErrorText(FPartial));
        return;
    }
    Trace(u"update"_qs, u"download "_qs + FUrl.toString() + u" -> "_qs + FPartial.fileName());
    if (FProgress) {
        FProgress->SetMin(0);
        FProgress->SetMax(100);
    }
    // The bar is set to 0..100 before the transfer starts, and Progressed switches it to a busy
    // bar when the size is unknown.
    QNetworkReply* File = Get(FUrl);
    connect(File, &QNetworkReply::readyRead, this, &TVerifiedDownload::DataArrived);
    connect(File, &QNetworkReply::finished, this, &TVerifiedDownload::FileArrived);
}

void TVerifiedDownload::DataArrived()
{
    // FReply becomes null once its reply is deleted, and data arriving after a failure is dropped.
    if (FDone || !FReply)
        return;
    const QByteArray Block = FReply->readAll();
    FReceived += Block.size();
    // Checked before hashing and writing, so no byte past the signed size reaches the disk.
    // Example: with Size 1000, blocks of 600 and 500 add up to 1100 and fail on the second block.
    if (FReceived > FRelease.Size) {
        Fail(Refused(u"serwer wysyła plik instalatora większy niż podany w podpisanym opisie wydania"_qs));
        return;
    }
    FHash.addData(Block);
    if (FPartial.write(Block) != Block.size()) {
        Fail(u"Nie można zapisać aktualizacji. "_qs + FileErrorText(FPartial));
        return;
    }
    // Counted here, as the data arrives: the reply's own progress signal
    // keeps quiet about a burst that is followed by a stall.
    const QVariant Length = FReply->header(QNetworkRequest::ContentLengthHeader);
    // -1 when the server sends no Content-Length.
    Progressed(FReceived, Length.isValid() ? Length.toLongLong() : -1);
}

void TVerifiedDownload::Progressed(qint64 Received, qint64 Total)
{
    if (!FProgress)
        return;
    if (Total <= 0) {
        // Of unknown size: the bar moves without a percentage.
        FProgress->SetMax(0);
        return;
    }
    FProgress->SetMax(100);
    // Example: 3 of 8 bytes gives qRound(37.5) = 38; the trace is written only when the whole
    // percent changes.
    const int Percent = qRound(double(Received) * 100.0 / double(Total));
    FProgress->SetPosition(Percent);
    if (Percent != FShownPercent) {
        FShownPercent = Percent;
        Trace(u"update"_qs, u"progress "_qs + QString::number(Percent) + u'%');
    }
}

void TVerifiedDownload::FileArrived()
{
    if (FDone || !FReply)
        return;
    // Reads any bytes still unread when the reply finished, which may itself fail the download.
    DataArrived();
    if (FDone)
        return;
    FReply->deleteLater();
    QString Problem = TransferProblem(FReply);
    const QVariant Length = FReply->header(QNetworkRequest::ContentLengthHeader);
    // A reply that ends early without an error still fails when fewer bytes arrived than the
    // server announced.
    if (Problem.isEmpty() && Length.isValid() && Length.toLongLong() != FReceived)
        Problem = u"przesyłanie zostało przerwane"_qs;
    if (!Problem.isEmpty()) {
        Fail(Failed(Problem));
        return;
    }
    if (FProgress)
        FProgress->SetPosition(FProgress->GetMax());
    // The whole file is on the disk before it gets the name of a finished one.
    const bool Written = FPartial.flush() && ::fsync(FPartial.handle()) == 0;
    FPartial.close();
    if (!Written) {
        Fail(u"Nie można zapisać aktualizacji. "_qs + FileErrorText(FPartial));
        return;
    }
    const QByteArray Actual = FHash.result().toHex();
    // The size test also catches a file shorter than the signed size, which DataArrived cannot
    // see.
    if (FReceived != FRelease.Size || Actual != FRelease.Sha256) {
        Trace(u"update"_qs,
            u"checksum mismatch: "_qs + QString::number(FReceived) + u" bytes, "_qs
                + QString::fromLatin1(Actual) + u" instead of "_qs + QString::number(FRelease.Size)
                + u" bytes, "_qs + QString::fromLatin1(FRelease.Sha256));
        Fail(u"Pobrany instalator aktualizacji jest niekompletny lub uszkodzony: jego rozmiar lub suma "
             u"kontrolna SHA-256 nie zgadza się z podpisanym opisem wydania. Aktualizacja nie została "
             u"zainstalowana."_qs);
        return;
    }
    // QFile::rename does not overwrite, so Target must not exist; KeepEarlierInstaller moves an
    // existing one aside first.
    if (!FPartial.rename(FTarget)) {
        Fail(u"Nie można zapisać aktualizacji w pliku "_qs + FTarget + u". "_qs + FileErrorText(FPartial));
        return;
    }
    Trace(u"update"_qs, u"verified "_qs + FTarget);
    Succeed();
}

QString TVerifiedDownload::TransferProblem(QNetworkReply* Reply) const
{
    // 0 when no HTTP response arrived, for example when the host was not found.
    const int Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (Reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::SslHandshakeFailedError:
        return u"nie udało się potwierdzić tożsamości serwera aktualizacji (jego certyfikat nie jest zaufany)"_qs;
    case QNetworkReply::HostNotFoundError:
        return u"nie znaleziono serwera aktualizacji "_qs + Reply->url().host()
            + u": sprawdź połączenie z internetem"_qs;
    case QNetworkReply::ConnectionRefusedError:
        return u"serwer aktualizacji odmówił połączenia"_qs;
    case QNetworkReply::TimeoutError:
    // The transfer timeout aborts a stalled reply with OperationCanceledError. A user's cancel
    // goes through Fail, whose disconnect keeps it from reaching this point.
    case QNetworkReply::OperationCanceledError:
        return u"serwer aktualizacji nie odpowiada"_qs;
    case QNetworkReply::RemoteHostClosedError:
        return u"serwer aktualizacji przerwał przesyłanie"_qs;
    case QNetworkReply::InsecureRedirectError:
        return u"serwer aktualizacji przekierował pobieranie pod niezabezpieczony adres"_qs;
    default:
        // An HTTP error of 400 or above is shown as its status number rather than as Qt's text.
        if (Status >= 400)
            return u"serwer aktualizacji odpowiedział kodem "_qs + QString::number(Status);
        return NetworkErrorText(Reply->error(), Reply->errorString());
    }
    // A reply without an error still fails for any status other than 200.
    if (Status != 200)
        return u"serwer aktualizacji odpowiedział kodem "_qs + QString::number(Status);
    return QString();
}

void TVerifiedDownload::Cancel()
{
    Fail(u"Pobieranie aktualizacji zostało anulowane. Program działa dalej w obecnej wersji."_qs);
}

void TVerifiedDownload::Succeed()
{
    // Nothing is cleaned up here: the reply has finished and the renamed file must stay.
    FDone = true;
    emit Finished(true, QString());
}

void TVerifiedDownload::Fail(const QString& Problem)
{
    if (FDone)
        return;
    FDone = true;
    if (FReply) {
        // Disconnected first, so the finished signal of the abort does not re-enter the handlers.
        FReply->disconnect(this);
        FReply->abort();
        FReply->deleteLater();
    }
    if (FPartial.isOpen())
        FPartial.close();
    // Removed even when it was never opened, so a partial file left from an earlier attempt is
    // cleared too.
    FPartial.remove();
    if (!Problem.isEmpty()) {
        Trace(u"update"_qs, u"failed: "_qs + Problem);
        emit Finished(false, Problem);
    }
}
