#pragma once

#include "shell/update/ReleaseCheck.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>
#include <memory>

class IProgress;
class QNetworkAccessManager;
class QNetworkReply;

// Downloads an installer over HTTPS once the release manifest published
// beside it (UpdateServer::ManifestUrl, SignatureUrl) passes CheckRelease,
// and gives the file its name only when it has the size and SHA-256 the
// manifest names. While it arrives the file is called Target +
// ".download"; a failed, refused or cancelled download removes it, so Target
// only ever names a whole file of a release the program trusts.
//
// The transfer runs in the event loop of the thread that starts it (the main
// thread): the windows stay responsive and the progress is shown from there.
class TVerifiedDownload : public QObject
{
    Q_OBJECT
public:
    TVerifiedDownload(const QUrl& Url, const TReleaseWanted& Wanted, const QString& Target,
        const QSslConfiguration& Tls, std::shared_ptr<IProgress> Progress, QObject* Parent = nullptr);
    ~TVerifiedDownload() override;

    void Start();
    // The cross of the progress window does the same.
    void Cancel();

signals:
    // Once per download; Problem says in Polish why nothing was saved.
    void Finished(bool Saved, const QString& Problem);

private:
    QNetworkReply* Get(const QUrl& Url);
    // Fetches a small file (the manifest, its signature) whole, then calls
    // Then with its bytes; fails with Invalid when it is larger than a
    // manifest can be.
    void GetSmall(const QUrl& Url, const QString& Invalid, std::function<void(const QByteArray&)> Then);
    void ReleaseArrived(const QByteArray& Manifest, const QByteArray& Signature);
    void DataArrived();
    void Progressed(qint64 Received, qint64 Total);
    void FileArrived();
    // The reply's failure in words, or empty when it brought the whole file.
    QString TransferProblem(QNetworkReply* Reply) const;
    void Succeed();
    void Fail(const QString& Problem);

    QUrl FUrl;
    TReleaseWanted FWanted;
    QString FTarget;
    QSslConfiguration FTls;
    std::shared_ptr<IProgress> FProgress;
    QNetworkAccessManager* FNetwork = nullptr;
    QPointer<QNetworkReply> FReply;
    TReleaseManifest FRelease;
    QFile FPartial;
    QCryptographicHash FHash { QCryptographicHash::Sha256 };
    qint64 FReceived = 0;
    int FShownPercent = -1;
    bool FDone = false;
};
