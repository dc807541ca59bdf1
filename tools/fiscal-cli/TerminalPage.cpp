#include "TerminalPage.h"

#include "core/JsString.h"

#include <QRegularExpression>

TTerminalPage::TTerminalPage(QTextStream& Out, QTextStream& Log, bool Verbose)
    : FOut(Out), FLog(Log), FVerbose(Verbose)
{
}

void TTerminalPage::Line(const QString& Text)
{
    FOut << Text << Qt::endl;
}

void TTerminalPage::RunScript(const QString& Script)
{
    // The flows run only receiptPrinted(id,ok, "text"); its ok decides.
    static const QRegularExpression Outcome(u"^receiptPrinted\\(-?\\d+,(true|false),"_qs);
    const QRegularExpressionMatch Match = Outcome.match(Script);
    if (Match.hasMatch()) {
        if (Match.captured(1) == u"true"_qs)
            FSucceeded = true;
        else
            FFailed = true;
    }
    Line(Script);
}

void TTerminalPage::ShowError(const QString& Title, const QString& Message)
{
    FFailed = true;
    Line(u"bh("_qs + JsStringLiteral(Message) + u", "_qs + JsStringLiteral(Title) + u", \"error\");"_qs);
}

void TTerminalPage::ShowSuccess(const QString& Title, const QString& Message)
{
    FSucceeded = true;
    Line(u"bh("_qs + JsStringLiteral(Message) + u", "_qs + JsStringLiteral(Title) + u", \"success\");"_qs);
}

void TTerminalPage::ShowLoader(const QString& Text)
{
    if (FVerbose)
        FLog << u"[loader] "_qs << Text << Qt::endl;
}

void TTerminalPage::HideLoader()
{
    if (FVerbose)
        FLog << u"[loader off]"_qs << Qt::endl;
}

void TTerminalPage::Inform(const QString& Text)
{
    // The flows only inform of failures.
    FFailed = true;
    Line(u"inform: "_qs + QString(Text).replace(u"\r\n"_qs, u"\n"_qs));
}

void TTerminalPage::ConsoleLog(const QString& Text)
{
    if (FVerbose)
        FLog << Text << Qt::endl;
}

void TTerminalPage::Fail(const QString& Text)
{
    FFailed = true;
    Line(u"error: "_qs + Text);
}
