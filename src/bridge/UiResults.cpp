/*
 * Keeps byte arrays for one-time pickup under random 32-hex-digit tokens. Add stores an entry with
 * a deadline and returns its address. Take removes the entry whether or not it is still live. A
 * single-shot timer sweeps away expired entries nobody fetched.
 */
#include "bridge/UiResults.h"

#include "bridge/UiScheme.h"

#include <QRandomGenerator>

namespace
{
QString ResultPrefix()
{
    return QString::fromLatin1(UiValuesScheme) + u"://bridge/result/"_qs;
}
}

TUiResults::TUiResults(int LifetimeMs, QObject* Parent)
    : QObject(Parent)
    , FLifetimeMs(LifetimeMs)
{
    FSweep.setSingleShot(true);
    connect(&FSweep, &QTimer::timeout, this, &TUiResults::DropExpired);
}

QUrl TUiResults::Add(const QByteArray& File)
{
    // 128 bits from the system's generator: the address is the only key.
    quint64 Words[2];
    // fillRange fills both 64-bit words of the array, which together make the 128 bits of the
    // token.
    QRandomGenerator::system()->fillRange(Words);
    // Each word is padded to 16 hex digits, so every token is 32 characters long; for example, a
    // word of 0xab becomes "00000000000000ab".
    const QString Token = QString::number(Words[0], 16).rightJustified(16, u'0')
        + QString::number(Words[1], 16).rightJustified(16, u'0');
    FFiles.insert(Token, { File, QDeadlineTimer(FLifetimeMs) });
    // A sweep that is already running is left alone, because DropExpired reschedules itself for
    // the earliest remaining deadline.
    if (!FSweep.isActive())
        FSweep.start(FLifetimeMs);
    return QUrl(ResultPrefix() + Token);
}

bool TUiResults::IsResultUrl(const QUrl& Url)
{
    return Url.toString().startsWith(ResultPrefix());
}

bool TUiResults::Take(const QUrl& Url, QByteArray* File)
{
    const QString Address = Url.toString();
    if (!IsResultUrl(Url))
        return false;
    const auto It = FFiles.find(Address.mid(ResultPrefix().size()));
    if (It == FFiles.end())
        return false;
    // An expired entry is still erased here, so a late fetch both fails and frees the bytes.
    const bool Live = !It->Expires.hasExpired();
    if (Live)
        *File = std::move(It->Bytes);
    FFiles.erase(It);
    return Live;
}

void TUiResults::DropExpired()
{
    qint64 Next = -1;
    for (auto It = FFiles.begin(); It != FFiles.end();) {
        if (It->Expires.hasExpired()) {
            It = FFiles.erase(It);
            continue;
        }
        const qint64 Left = It->Expires.remainingTime();
        Next = Next < 0 ? Left : std::min(Next, Left);
        ++It;
    }
    // The sweep is rescheduled 1 ms after the nearest deadline, so that entry has surely expired
    // when it fires. An empty store leaves the timer stopped until the next Add.
    if (Next >= 0)
        FSweep.start(static_cast<int>(Next) + 1);
}
