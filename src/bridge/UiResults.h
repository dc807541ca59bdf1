#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>

// Files the shell hands to a page without writing them into a script (a
// scan of several megabytes would be parsed as code by the renderer): each
// is kept here once, as it is, under an address nobody can guess, which
// only the shell's isolated world of the page is told. The scheme handler
// of UiValues.h serves it once (as Base64 text, TBase64Device), to a
// supported initiator, and only within LifetimeMs of being added; then it
// is gone.
class TUiResults : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultLifetimeMs = 60000;

    explicit TUiResults(int LifetimeMs = DefaultLifetimeMs, QObject* Parent = nullptr);

    // The address under which File can be fetched once.
    QUrl Add(const QByteArray& File);
    // Takes the file of Url out of the store; false when the address is
    // none of the store's, was fetched already or has expired.
    bool Take(const QUrl& Url, QByteArray* File);
    // Whether Url has the form of a result's address (held or not).
    static bool IsResultUrl(const QUrl& Url);
    int Count() const { return static_cast<int>(FFiles.size()); }

private:
    struct TFile {
        QByteArray Bytes;
        QDeadlineTimer Expires;
    };
    void DropExpired();

    const int FLifetimeMs;
    QHash<QString, TFile> FFiles;
    QTimer FSweep;
};
