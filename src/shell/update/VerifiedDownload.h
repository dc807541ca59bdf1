#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <memory>

class IProgress;
class QNetworkAccessManager;
class QNetworkReply;

// Downloads a file over HTTPS together with the SHA-256 file published beside
// it, and gives the file its name only when the two agree. While it arrives
// the file is called Target + ".download"; a failed, refused or cancelled
// download removes it, so Target only ever names a whole, verified file.
//
// The transfer runs in the event loop of the thread that starts it (the main
// thread): the windows stay responsive and the progress is shown from there.
class TVerifiedDownload : public QObject
{
    Q_OBJECT
public:
    TVerifiedDownload(const QUrl& Url, const QUrl& ChecksumUrl, const QString& Target,
        const QSslConfiguration& Tls, std::shared_ptr<IProgress> Progress, QObject* Parent = nullptr);
    ~TVerifiedDownload() override;

    void Start();
    // The cross of the progress window does the same.
    void Cancel();

    // Larger files are refused: a wrong server cannot fill the disk.
    static constexpr qint64 MaxSize = 512ll * 1024 * 1024;

signals:
    // Once per download; Problem says in Polish why nothing was saved.
    void Finished(bool Saved, const QString& Problem);

private:
    QNetworkReply* Get(const QUrl& Url);
    void ChecksumArrived();
    void DataArrived();
    void Progressed(qint64 Received, qint64 Total);
    void FileArrived();
    // The reply's failure in words, or empty when it brought the whole file.
    QString TransferProblem(QNetworkReply* Reply) const;
    void Succeed();
    void Fail(const QString& Problem);

    QUrl FUrl;
    QUrl FChecksumUrl;
    QString FTarget;
    QSslConfiguration FTls;
    std::shared_ptr<IProgress> FProgress;
    QNetworkAccessManager* FNetwork = nullptr;
    QPointer<QNetworkReply> FReply;
    QByteArray FExpected;
    QFile FPartial;
    QCryptographicHash FHash { QCryptographicHash::Sha256 };
    qint64 FReceived = 0;
    int FShownPercent = -1;
    bool FDone = false;
};
