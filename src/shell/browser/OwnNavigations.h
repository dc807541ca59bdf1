#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

class QWebEnginePage;

// Which navigations of a page's main frame its own document started. A
// script of the shell, in an isolated world of the main frame, notes the
// destination of each navigation the document starts (the browser's
// "navigate" event, which a document of another site never raises there,
// nor does a load of the shell's), so a navigation that only names an
// address can be told from one the page asked for.
class TOwnNavigations : public QObject {
    Q_OBJECT
public:
    explicit TOwnNavigations(QWebEnginePage* Page);

    // Asks the page; Then runs only if its document started a navigation
    // to Url (each noted navigation answers once).
    void IfStartedByPage(const QUrl& Url, std::function<void()> Then);

private:
    QWebEnginePage* FPage;
};
