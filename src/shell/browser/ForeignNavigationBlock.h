#pragma once

#include <QStringList>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

class QWebEnginePage;

// Turns away a navigation of a page's main frame that a document of
// another site started: a popup the service opened setting its opener's
// location, or a frame inside such a popup. The browser stamps every
// navigation request with the origin of the document that started it;
// a request started by a document (a link, a form, a script, a redirect
// of those) whose origin is not a supported web origin is sent, before
// anything leaves the machine, to RefusedNavigationUrl(), which the page's
// navigation policy refuses without a word, so the page stays as it was.
// The shell's own loads, reloads and history steps go ahead. A document
// without an origin of its own (sandboxed, data:) counts as another site.
class TForeignNavigationBlock : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using TDomains = std::function<QStringList()>;

    // Watches Page's requests; the page keeps the block as its child.
    TForeignNavigationBlock(QWebEnginePage* Page, TDomains Domains);

    void interceptRequest(QWebEngineUrlRequestInfo& Info) override;

    // Where a turned-away navigation is sent; no host of it is ever
    // reached.
    static QUrl RefusedNavigationUrl();
    static bool IsRefusedNavigation(const QUrl& Url);

private:
    TDomains FDomains;
};
