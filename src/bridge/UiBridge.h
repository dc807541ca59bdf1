#pragma once

#include "bridge/CommandTable.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebEngineScript>
#include <functional>

class QWebEnginePage;

// The isolated JavaScript world of the shell's own script in every page
// (UiScript.h); page scripts run in world 0 and never see it.
inline constexpr quint32 UiBridgeWorldId = QWebEngineScript::UserWorld;

// The page's end of the forwarded `ui` calls: one per browser page, on that
// page's web channel, whose transport exists only in the isolated world of
// the page's main frame. A call becomes a command of the window that shows
// the page only while both the page's address and the origin of the
// document that made the call are supported.
class TUiBridge : public QObject {
    Q_OBJECT
public:
    using TDomains = std::function<QStringList()>;
    using TSink = std::function<void(int Command, const QVariantList& Args)>;
    using TRefused = std::function<void(const QString& Name, const QString& Origin)>;

    TUiBridge(QWebEnginePage* Page, TDomains Domains, TSink Sink, TRefused Refused, QObject* Parent = nullptr);

    // Attaches a web channel with this bridge to the page's isolated world.
    void Install();

    // Entries are [kind, value] pairs ("s", "b", "i", "f"); anything else,
    // and an "i" beyond the range of an int, is an unset entry and is
    // dropped, so later arguments move up.
    static QVariantList ConvertArgs(const QVariantList& Entries);

public slots:
    // Origin: of the calling document, as the shell's script in the page
    // saw it (its own location, or the browser's stamp on a message from a
    // frame below).
    void call(const QString& Name, const QVariantList& Args, const QString& Origin);

private:
    QPointer<QWebEnginePage> FPage;
    TDomains FDomains;
    TSink FSink;
    TRefused FRefused;
};
