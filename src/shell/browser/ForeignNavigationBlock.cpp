/*
 * Sends main-frame navigations that documents outside the supported domains started to an address
 * that never resolves. The shell's own loads, reloads and history steps still go through.
 */
#include "shell/browser/ForeignNavigationBlock.h"

#include "bridge/SupportedDomains.h"
#include "shell/program/Trace.h"

#include <QWebEnginePage>

TForeignNavigationBlock::TForeignNavigationBlock(QWebEnginePage* Page, TDomains Domains)
    : QWebEngineUrlRequestInterceptor(Page), FDomains(std::move(Domains))
{
    // From here on, each request Page makes passes through interceptRequest before it is sent.
    Page->setUrlRequestInterceptor(this);
}

QUrl TForeignNavigationBlock::RefusedNavigationUrl()
{
    // The reserved top-level domain ".invalid" never resolves.
    return QUrl(u"http://navigation-refused.invalid/"_qs);
}

bool TForeignNavigationBlock::IsRefusedNavigation(const QUrl& Url)
{
    // QUrl::None compares every part, so only the exact sentinel counts, not another path on the
    // same host.
    return Url.matches(RefusedNavigationUrl(), QUrl::None);
}

void TForeignNavigationBlock::interceptRequest(QWebEngineUrlRequestInfo& Info)
{
    // Subresources and frames are left alone; only the page's own document is replaced.
    if (Info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    switch (Info.navigationType()) {
    case QWebEngineUrlRequestInfo::NavigationTypeTyped:
    case QWebEngineUrlRequestInfo::NavigationTypeReload:
    case QWebEngineUrlRequestInfo::NavigationTypeBackForward:
        // The shell's own load, F5, or a step in the page's history.
        return;
    default:
        break;
    }
    // The initiator decides, not the destination: a supported page may start a navigation to any
    // address.
    if (IsSupportedUrl(Info.initiator(), FDomains()))
        return;
    Trace(u"navigation"_qs, u"refused "_qs + Info.requestUrl().toString() + u" started by "_qs
                                + (Info.initiator().isEmpty() ? u"a document without an origin"_qs
                                                              : Info.initiator().toString()));
    Info.redirect(RefusedNavigationUrl());
}
