#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

class QWebEnginePage;
class QWidget;

// Keeps any document that is not a page of the service out of sight in a
// window whose page may show only the service. Chromium commits some
// documents without a navigation request the shell could refuse: a blank
// or srcdoc document (or the error page of one) that another document
// sends the page to, a popup of another site setting its opener's location
// among them; such a document belongs to whoever started it. The view is
// hidden from the moment such a load starts, so nobody sees or types into
// it, and the last page of the service shown is loaded again. The page's
// sentinel ("about:blank#blocked") stays hidden too, but its own way back
// (to the remembered page) is the window's.
class TMainFrameCover : public QObject {
    Q_OBJECT
public:
    using TIsServicePage = std::function<bool(const QUrl&)>;
    using TFirstPage = std::function<QUrl()>;

    // FirstPage: where to go back to before any page of the service was
    // shown.
    TMainFrameCover(QWebEnginePage* Page, QWidget* View, TIsServicePage IsServicePage, TFirstPage FirstPage);

private:
    void LoadStarted(const QUrl& Url);
    void LoadEnded();
    void Committed(const QUrl& Url);
    void Hide(const QUrl& Url);
    void Show();

    QWebEnginePage* FPage;
    QWidget* FView;
    TIsServicePage FIsServicePage;
    TFirstPage FFirstPage;
    QUrl FLastServicePage;
};
