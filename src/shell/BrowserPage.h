#pragma once

#include <QWebEnginePage>

class TFormBase;

// A page of one of the shell's windows: new windows the page opens go to the
// window's prepared popup window.
class TBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    TBrowserPage(QWebEngineProfile* Profile, TFormBase* Form);

protected:
    QWebEnginePage* createWindow(WebWindowType Type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message, int Line,
                                  const QString& Source) override;

private:
    TFormBase* FForm;
};
