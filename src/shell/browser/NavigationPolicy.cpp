#include "shell/browser/NavigationPolicy.h"

#include "bridge/SupportedDomains.h"

namespace {
bool IsWebScheme(const QString& Scheme)
{
    return Scheme == u"http" || Scheme == u"https";
}
}

bool IsAllowedInMainWindow(const QUrl& Url, const QStringList& Domains)
{
    const QString Scheme = Url.scheme().toLower();
    if (Scheme == u"about") {
        // A frame's first document, and the page's sentinel, which comes
        // back to the remembered page when its load ends.
        const QString Path = Url.path().toLower();
        return Path == u"blank" || Path == u"srcdoc" || Path == u"invalid";
    }
    // "blob:https://host/uuid" belongs to the page that made it.
    const QUrl Target = Scheme == u"blob" ? QUrl(Url.path()) : Url;
    return IsWebScheme(Target.scheme().toLower()) && IsSupportedUrl(Target, Domains);
}

bool IsOpenableOutside(const QUrl& Url)
{
    return Url.isValid() && IsWebScheme(Url.scheme().toLower()) && !Url.host().isEmpty();
}
