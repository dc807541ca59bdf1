/*
 * Turns a download's interrupt reason into a Polish sentence for the person at the till. It also
 * appends the browser's own wording in parentheses when there is any.
 */
#include "shell/browser/DownloadErrorText.h"

namespace
{
using R = QWebEngineDownloadRequest;

// Many reasons share one sentence, since the person only needs to know whether the disk, the
// system, the network or the server is at fault.
QString Sentence(R::DownloadInterruptReason Reason)
{
    switch (Reason) {
    case R::FileAccessDenied:
        return u"Brak uprawnień do zapisu w wybranym folderze."_qs;
    case R::FileNoSpace:
        return u"Brak miejsca na dysku."_qs;
    case R::FileNameTooLong:
        return u"Nazwa pliku jest za długa."_qs;
    case R::FileTooLarge:
        return u"Plik jest za duży dla tego dysku."_qs;
    case R::FileVirusInfected:
    case R::FileBlocked:
    case R::FileSecurityCheckFailed:
        return u"System zablokował zapis pliku."_qs;
    case R::FileFailed:
    case R::FileTransientError:
    case R::FileTooShort:
    case R::FileHashMismatch:
        return u"Nie udało się zapisać pliku na dysku."_qs;
    case R::NetworkFailed:
    case R::NetworkDisconnected:
        return u"Połączenie zostało przerwane: sprawdź połączenie z internetem i pobierz plik ponownie."_qs;
    case R::NetworkTimeout:
        return u"Serwer przestał odpowiadać: pobierz plik ponownie."_qs;
    case R::NetworkServerDown:
    case R::ServerUnreachable:
        return u"Serwer jest niedostępny."_qs;
    case R::ServerUnauthorized:
    case R::ServerForbidden:
        return u"Serwer nie pozwolił pobrać pliku."_qs;
    case R::ServerCertProblem:
        return u"Nie udało się potwierdzić tożsamości serwera."_qs;
    case R::ServerFailed:
    case R::ServerBadContent:
    case R::NetworkInvalidRequest:
        return u"Serwer nie przesłał pliku."_qs;
    case R::UserCanceled:
        return u"Pobieranie zostało anulowane."_qs;
    // Any reason not named above falls back on the general sentence.
    default:
        return u"Pobieranie nie powiodło się."_qs;
    }
}
}

QString DownloadErrorText(R::DownloadInterruptReason Reason, const QString& Technical)
{
    const QString Text = Sentence(Reason);
    // An empty Technical adds nothing; FileNoSpace with "disk full" gives "Brak miejsca na dysku.
    // (disk full)".
    return Technical.isEmpty() ? Text : Text + u" ("_qs + Technical + u')';
}
