/*
 * Builds JavaScript that decorates a service page with files from a decoration folder, by default
 * "ui" beside the program. It covers a style, an optional top bar, a script, a menu toggle and a
 * settings dialog. Each file is read fresh at every call, its line breaks and tabs are normalised,
 * and it is embedded as a JavaScript string literal. Read failures throw; Decorate turns them into
 * false and a message. Two free functions sort out a finished load: what to do next, and whether a
 * page was shown.
 */
#include "shell/browser/Decoration.h"

#include "core/Exception.h"
#include "core/FileErrorText.h"
#include "core/JsString.h"
#include "core/ProgramFolder.h"
#include "core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

TDecoration::TDecoration(QString Folder) : FFolder(std::move(Folder)) {}

QString TDecoration::DefaultFolder()
{
    return QDir(ProgramFolder()).filePath(u"ui"_qs);
}

QString TDecoration::ReadFile(const QString& Name) const
{
    const QString Path = QDir(FFolder).filePath(Name);
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        throw Exception(u"Nie można odczytać pliku dekoracji. "_qs + FileErrorText(File));
    QString Text = QString::fromUtf8(File.readAll());
    // A read error after a successful open is reported the same way as an open failure.
    if (File.error() != QFileDevice::NoError)
        throw Exception(u"Nie można odczytać pliku dekoracji. "_qs + FileErrorText(File));
    // Scripts keep one break per line so that // comments still end where they did, while other
    // files lose their breaks. For example, "a\r\nb" becomes "a\nb" in a .js file and "ab"
    // otherwise.
    static const QRegularExpression LineBreak(u"\r\n|\r|\n"_qs);
    const bool Script = Name.endsWith(u".js"_qs, Qt::CaseInsensitive);
    Text.replace(LineBreak, Script ? u"\n"_qs : QString());
    Text.remove(u'\t');
    return TrimText(Text);
}

bool TDecoration::Decorate(const TRun& Run, bool TopBarHidden, QString* Error) const
{
    try {
        // Each file is read just before its step runs, and a failed read stops the remaining
        // steps. A style may therefore already be applied when Decorate returns false.
        Run(u"var uiStyle = document.createElement('style'); uiStyle.innerHTML = "_qs
            + JsStringLiteral(ReadFile(u"style.css"_qs)) + u"; document.head.appendChild(uiStyle); "_qs);
        // The bar is prepended only when no #uiBar exists, and .left-sidebar is moved down 50px to
        // make room. It relies on the page's $ function.
        if (TopBarHidden)
            Run(u"if($(\"#uiBar\").length == 0) {   $(\".left-sidebar\").css(\"top\", \"50px\");   $(\"body\").prepend("_qs
                + JsStringLiteral(ReadFile(u"uibar.html"_qs)) + u");}"_qs);
        Run(u"var script = document.createElement('script'); script.innerHTML = "_qs
            + JsStringLiteral(ReadFile(u"script.js"_qs)) + u"; document.head.appendChild(script); "_qs);
    } catch (const Exception& E) {
        if (Error)
            *Error = E.Message();
        return false;
    }
    return true;
}

QString TDecoration::ToggleMenuScript() const
{
    // Running the script twice shows the menu and then removes it.
    return u"var menu = document.querySelector(\"#uiMenu\"); if(menu != null) {     "
           u"document.querySelector(\"#uiMenu\").remove(); } else {     "
           u"document.body.insertAdjacentHTML(\"beforeend\","_qs
        + JsStringLiteral(ReadFile(u"menu.html"_qs)) + u");}"_qs;
}

QString TDecoration::SettingsDialogScript(const QString& PortChoices) const
{
    // Embeds settings.html and the PortChoices JSON text. The page's resetPrintMake, closeTopMenu
    // and uiLoadSettings functions must exist.
    return u"resetPrintMake('Ustawienia'); closeTopMenu();var data = "_qs
        + JsStringLiteral(ReadFile(u"settings.html"_qs))
        + u";resetPrintMake('Ustawienia', '', true, data, '', '-1', '16px'); uiLoadSettings(JSON.parse("_qs
        + JsStringLiteral(PortChoices) + u"));"_qs;
}

TLoadEndAction LoadEndActionFor(const QUrl& Url, int StatusCode)
{
    const QString Address = Url.toString();
    // Checked before the about:blank test, which would otherwise catch about:blank#blocked.
    // about:invalid counts only with status 0.
    if ((Address.contains(u"about:invalid"_qs, Qt::CaseInsensitive) && StatusCode == 0)
        || Address.compare(u"about:blank#blocked"_qs, Qt::CaseInsensitive) == 0)
        return TLoadEndAction::Recover;
    // Any other address containing about:blank is ignored, and everything else is decorated.
    if (Address.contains(u"about:blank"_qs, Qt::CaseInsensitive))
        return TLoadEndAction::Ignore;
    return TLoadEndAction::Decorate;
}

bool ShowsLoadedPage(QWebEngineLoadingInfo::LoadStatus Status, QWebEngineLoadingInfo::ErrorDomain Domain)
{
    // An HTTP error status still delivered a page, such as a 404 body, so it counts as shown;
    // other failures do not.
    return Status == QWebEngineLoadingInfo::LoadSucceededStatus
        || (Status == QWebEngineLoadingInfo::LoadFailedStatus && Domain == QWebEngineLoadingInfo::HttpStatusCodeDomain);
}
