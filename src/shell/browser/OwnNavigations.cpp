/*
 * Installs a script that notes the page's own navigations in a world of its own. It then asks that
 * world whether an address was among them, and runs the callback only on a yes.
 */
#include "shell/browser/OwnNavigations.h"

#include "core/JsString.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {
// A world of its own: neither the page nor the `ui` bridge's world sees it.
constexpr quint32 OwnNavigationsWorldId = QWebEngineScript::UserWorld + 1;

// Keeps the last 16 destinations, dropping the oldest. Without the Navigation API the script does
// nothing, so the function is never defined and every question is answered no.
const char* const NoteScript = R"JS((function () {
  var started = [];
  if (!window.navigation) return;
  navigation.addEventListener('navigate', function (e) {
    started.push(e.destination.url);
    if (started.length > 16) started.shift();
  });
  window.kalvetorStartedNavigation = function (url) {
    var i = started.indexOf(new URL(url).href);
    if (i >= 0) started.splice(i, 1);
    return i >= 0;
  };
})();)JS";
}

TOwnNavigations::TOwnNavigations(QWebEnginePage* Page) : QObject(Page), FPage(Page)
{
    QWebEngineScript Script;
    Script.setName(u"kalvetor-own-navigations"_qs);
    Script.setWorldId(OwnNavigationsWorldId);
    // Injected as the document is created, before any script of the document can start a
    // navigation.
    Script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    Script.setRunsOnSubFrames(false);
    Script.setSourceCode(QString::fromLatin1(NoteScript));
    Page->scripts().insert(Script);
}

void TOwnNavigations::IfStartedByPage(const QUrl& Url, std::function<void()> Then)
{
    // The typeof test turns an absent function into false. The noted URL href is matched against
    // the fully encoded address, and a match is removed so it answers only once.
    const QString Ask = u"typeof kalvetorStartedNavigation === 'function' && kalvetorStartedNavigation("_qs
        + JsStringLiteral(Url.toString(QUrl::FullyEncoded)) + u')';
    // The answer may come after this object is gone.
    QPointer<TOwnNavigations> Self(this);
    // Asked in the same world, the only one where the function exists.
    FPage->runJavaScript(Ask, OwnNavigationsWorldId, [Self, Then = std::move(Then)](const QVariant& Started) {
        if (Self && Started.toBool())
            Then();
    });
}
