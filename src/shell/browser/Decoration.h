#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <functional>

// The shell's own look and functions in the service's pages: a style sheet,
// a script, a top bar, the menu and the settings dialog, each built from a
// file of the `ui` folder read at the moment of use, so a shop can change
// them without a new program. Every file's text reaches the page as a
// JavaScript string literal: an apostrophe, a backtick, "${" or a line
// comment in a file cannot end or alter the string around it.
class TDecoration {
public:
    using TRun = std::function<void(const QString& Script)>;

    explicit TDecoration(QString Folder);

    // `ui` beside the program; an installed program keeps it there too.
    static QString DefaultFolder();
    const QString& Folder() const { return FFolder; }

    // Runs the style, the top bar (only while the window's own bar is
    // hidden) and the script, each right after its file is read. A file that
    // cannot be read stops the decoration at that step: false, with the
    // reason in Error.
    bool Decorate(const TRun& Run, bool TopBarHidden, QString* Error) const;
    // Adds the menu to the page, or takes it away when it is there.
    QString ToggleMenuScript() const;
    // Opens the settings dialog in the page; the page's settings copy must
    // be fresh by then, since the dialog's fields are filled from it. The
    // page's uiLoadSettings gets PortChoices (a JSON object) as argument.
    QString SettingsDialogScript(const QString& PortChoices) const;

    // A file as the page gets it: markup and styles lose their line breaks
    // and tabs, a script keeps its lines apart (so "//" ends at the line's
    // end) and loses its tabs; both are trimmed. Raises Exception when the
    // file cannot be read.
    QString ReadFile(const QString& Name) const;

private:
    QString FFolder;
};

// What a load end of the main window's page asks for. The page's sentinel
// "about:invalid" (Chromium shows it blocked, as "about:blank#blocked")
// goes back to the remembered page; other blank pages are left alone.
enum class TLoadEndAction { Recover, Ignore, Decorate };
TLoadEndAction LoadEndActionFor(const QUrl& Url, int StatusCode);

// Whether a load end of the main window shows a page of the service: every
// finished load, and also a load Qt reports as failed only because the
// server answered with an HTTP error status, whose page (the service's own
// error page, a 404 after a bad link) is shown and gets the menu too.
bool ShowsLoadedPage(QWebEngineLoadingInfo::LoadStatus Status, QWebEngineLoadingInfo::ErrorDomain Domain);
