/*
 * Turns a Qt network error code into a Polish clause for the person at the till. Related codes are
 * grouped into one message, any other code gets a generic clause, and Qt's technical text follows
 * in parentheses.
 */
#include "shell/update/NetworkErrorText.h"

namespace
{
QString Clause(QNetworkReply::NetworkError Error)
{
    switch (Error) {
    case QNetworkReply::ConnectionRefusedError:
        return u"serwer odmówił połączenia"_qs;
    case QNetworkReply::RemoteHostClosedError:
        return u"serwer przerwał połączenie"_qs;
    case QNetworkReply::HostNotFoundError:
        return u"nie znaleziono serwera: sprawdź połączenie z internetem"_qs;
    case QNetworkReply::TimeoutError:
    // A cancelled transfer is reported the same as a timeout.
    case QNetworkReply::OperationCanceledError:
        return u"serwer nie odpowiada"_qs;
    case QNetworkReply::SslHandshakeFailedError:
        return u"nie udało się potwierdzić tożsamości serwera"_qs;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return u"brak połączenia z siecią: sprawdź połączenie z internetem"_qs;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return u"serwer pośredniczący (proxy) nie przekazał połączenia"_qs;
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::AuthenticationRequiredError:
        return u"serwer nie pozwolił pobrać pliku"_qs;
    case QNetworkReply::ContentNotFoundError:
        return u"na serwerze nie ma tego pliku"_qs;
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return u"serwer ma kłopot: spróbuj ponownie później"_qs;
    // Every code not listed above, including HTTP status and protocol errors, falls back to the
    // generic clause.
    default:
        return u"błąd połączenia z serwerem"_qs;
    }
}
}

QString NetworkErrorText(QNetworkReply::NetworkError Error, const QString& Technical)
{
    // No error gives an empty string rather than a clause followed by empty parentheses.
    if (Error == QNetworkReply::NoError)
        return QString();
    // For example, HostNotFoundError with technical text T gives the host-not-found clause
    // followed by " (T)".
    return Clause(Error) + u" ("_qs + Technical + u')';
}
