#pragma once

#include "bridge/CommandTable.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QWebEnginePage;

// The page's end of the forwarded `ui` calls: one per browser page, on that
// page's web channel. A call is turned into a command of the window that
// shows the page, but only while the page's host is a supported domain.
class TUiBridge : public QObject {
    Q_OBJECT
public:
    using TDomains = std::function<QStringList()>;
    using TSink = std::function<void(int Command, const QVariantList& Args)>;

    TUiBridge(QWebEnginePage* Page, TDomains Domains, TSink Sink, QObject* Parent = nullptr);

    // Attaches a web channel with this bridge to the page.
    void Install();

    // Entries are [kind, value] pairs ("s", "b", "i", "f"); anything else,
    // and an "i" beyond the range of an int, is an unset entry and is
    // dropped, so later arguments move up.
    static QVariantList ConvertArgs(const QVariantList& Entries);

public slots:
    void call(const QString& Name, const QVariantList& Args);

private:
    QPointer<QWebEnginePage> FPage;
    TDomains FDomains;
    TSink FSink;
};
