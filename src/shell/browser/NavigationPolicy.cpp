/*
 * Decides, by scheme and supported domain, which addresses the main window shows itself and which
 * may go to the system's browser.
 */
#include "shell/browser/NavigationPolicy.h"

#include "bridge/SupportedDomains.h"

namespace {
bool IsWebScheme(const QString& Scheme)
{
    return Scheme == u"http" || Scheme == u"https";
}
}

bool IsAllowedInMainWindow(const QUrl& Url, bool MainFrame, const QStringList& Domains)
{
    if (MainFrame)
        return IsSupportedUrl(Url, Domains);
    const QString Scheme = Url.scheme().toLower();
    if (Scheme == u"about") {
        const QString Path = Url.path().toLower();
        // Only about:blank and about:srcdoc pass, whatever their case; about:settings, say, is
        // refused.
        return Path == u"blank" || Path == u"srcdoc";
    }
    // "blob:https://host/uuid" belongs to the page that made it.
    return IsSupportedUrl(Scheme == u"blob" ? QUrl(Url.path()) : Url, Domains);
}

bool IsOpenableOutside(const QUrl& Url)
{
    return Url.isValid() && IsWebScheme(Url.scheme().toLower()) && !Url.host().isEmpty();
}
