/*
 * Holds what every shell window shares: the embedded browser with its bridge, printing and
 * downloads, device pairing, function keys, fullscreen, the settings exchange with the page, popup
 * windows and queued commands. Bridge calls and keys are turned into commands queued on the event
 * loop. RunCommand then passes each one to HandleCommand, which subclasses extend. Script output
 * reaches the page only through RunScript, which withholds it from documents outside the supported
 * domains. Popups are served from a hidden child window kept ready in PendingChild.
 */
#include "shell/window/FormBase.h"

#include "bridge/UiBridge.h"
#include "bridge/UiScript.h"
#include "core/Exception.h"
#include "core/JsString.h"
#include "core/json/JsonReader.h"
#include "settings/UISettings.h"
#include "shell/browser/BrowserPage.h"
#include "shell/browser/Decoration.h"
#include "shell/browser/Downloads.h"
#include "shell/browser/OutsideAddress.h"
#include "shell/devicepages/FormDevices.h"
#include "shell/window/MessageBoxes.h"
#include "shell/browser/NavigationPolicy.h"
#include "shell/browser/PagePrinting.h"
#include "shell/program/Trace.h"
#include "shell/program/UI.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineView>
#include <nlohmann/json.hpp>

TFormBase::TFormBase(QWidget* Parent) : QMainWindow(Parent)
{
    // Function keys are seen whichever control of the window has the focus.
    qApp->installEventFilter(this);
    // The device form gets three callbacks: run a script, log to the console, and report whether
    // the current page is supported, which is false until CreateBrowser has made FPage.
    FDevices = new TFormDevices({[this](const QString& Code) { RunScript(Code); },
                                 [this](const QString& Text) { ConsoleLog(Text); },
                                 [this] { return FPage && UI->IsSupportedUrl(FPage->url()); }},
                                UI->RawInput(), UI->Settings(), TDecoration::DefaultFolder(), this);
}

TFormBase::~TFormBase()
{
    // The filter was installed on the whole application, so it must be removed here or a destroyed
    // window would still be called.
    qApp->removeEventFilter(this);
}

// Must run before Page, BrowserControl or scripts are used, because FPage and FSplitter are null
// until then.
void TFormBase::CreateBrowser()
{
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FView = new QWebEngineView(FSplitter);
    // The page calls PopupRequested whenever it opens a new window.
    FPage = new TBrowserPage(UI->Profile(), this, [this] { return PopupRequested(); });
    FView->setPage(FPage);
    FSplitter->addWidget(FView);
    FSplitter->setHandleWidth(15);

    // Accepted bridge calls are queued as commands instead of running inside the page's callback,
    // and refused calls are only traced.
    FBridge = new TUiBridge(
        FPage, [] { return UI->SupportedDomains(); },
        [this](int Command, const QVariantList& Args) {
            Trace(u"call"_qs, CommandName(Command));
            QueueCommand(Command, Args);
        },
        [this](const QString& Name, const QString& Origin) {
            Trace(u"bridge"_qs, u"refused "_qs + Name + u" from "_qs + Origin + u" on "_qs + FPage->url().toString());
        },
        this);
    FBridge->Install();
    new TPagePrinting(FPage, this, [this](const QString& Title, const QString& Message) { ShowError(Title, Message); });
    FDownloads = new TDownloads(FPage, this);

    // The page's request is accepted at once, and the window change itself is queued as
    // cmdFullScreen.
    connect(FPage, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest Request) {
        Request.accept();
        PageFullScreenRequested();
    });
}

void TFormBase::PageFullScreenRequested()
{
    QueueCommand(cmdFullScreen);
}

QWidget* TFormBase::BrowserControl() const
{
    return FSplitter;
}

QWebEnginePage* TFormBase::Page() const
{
    return FPage;
}

void TFormBase::RunScript(const QString& Code)
{
    // Answers, events and log lines are the service's business alone: a
    // document of another site shown in the window (a popup that went
    // elsewhere) hears nothing, and before the first page there is no
    // document at all.
    if (!FPage)
        return;
    // A document that is not supported is traced when it has a URL; before the first load nothing
    // is traced.
    if (FPage->ShowsSupportedDocument())
        FPage->runJavaScript(Code);
    else if (!FPage->url().isEmpty())
        Trace(u"script"_qs, u"withheld from "_qs + FPage->url().toString());
}

void TFormBase::ConsoleLog(const QString& Text)
{
    QString T = Text;
    // Line breaks are removed so each message stays on one console line.
    T.remove(u'\r').remove(u'\n');
    RunScript(u"console.log("_qs + JsStringLiteral(T) + u");"_qs);
}

void TFormBase::ShowError(const QString& Title, const QString& Message)
{
    // The message comes before the title in the call to bh.
    RunScript(u"bh("_qs + JsStringLiteral(Message) + u", "_qs + JsStringLiteral(Title) + u", 'error');"_qs);
}

void TFormBase::ShowSuccess(const QString& Title, const QString& Message)
{
    RunScript(u"bh("_qs + JsStringLiteral(Message) + u", "_qs + JsStringLiteral(Title) + u", 'success');"_qs);
}

void TFormBase::ShowLoader(const QString& Text)
{
    // Any loader already shown is removed first, so only one overlay remains.
    HideLoader();
    // The text is HTML-escaped before it goes into the markup, and the markup is then passed as a
    // JavaScript string literal.
    const QString Html = (u"<div class=\"ui-background\">  <div class=\"spanner show\">    <div class=\"loader\"></div>    <p>"_qs
                          + Text.toHtmlEscaped() + u"</p>  </div></div>"_qs)
                             .trimmed();
    RunScript(u"  $(\"body\").append("_qs + JsStringLiteral(Html) + u");"_qs);
}

void TFormBase::HideLoader()
{
    RunScript(u"if($(\".ui-background\").length > 0) {   $(\".ui-background\").remove(); }"_qs);
}

bool TFormBase::Ask(const QString& Question)
{
    return TMessageBoxes::Ask(this, Question);
}

void TFormBase::Inform(const QString& Text)
{
    TMessageBoxes::Inform(this, QString(), Text);
}

void TFormBase::QueueCommand(int Command, const QVariantList& Args)
{
    // Data is copied into the queued call, so a command always runs later on the event loop and
    // never inside its caller.
    TAsyncMessageData Data{Command, Args};
    // The window is the context: a window destroyed before the call runs
    // never receives it.
    QMetaObject::invokeMethod(this, [this, Data] { RunCommand(Data); }, Qt::QueuedConnection);
}

void TFormBase::RunCommand(const TAsyncMessageData& Data)
{
    // A failure the performing code did not report itself must not end the
    // program from inside the event loop: the page is told instead.
    try {
        // Both kinds of exception are traced and shown to the page as an error; any other kind
        // propagates.
        HandleCommand(Data);
    } catch (const Exception& E) {
        Trace(u"error"_qs, CommandName(Data.Command) + u": "_qs + E.Message(), true);
        ShowError(u"Błąd"_qs, E.Message());
    } catch (const std::exception& E) {
        Trace(u"error"_qs, CommandName(Data.Command) + u": "_qs + QString::fromLocal8Bit(E.what()), true);
        ShowError(u"Błąd"_qs, QString::fromLocal8Bit(E.what()));
    }
}

void TFormBase::HandleCommand(const TAsyncMessageData& Data)
{
    switch (Data.Command) {
    case cmdCefCreateNextChild:
        CreateNextChild();
        break;
    case cmdCefDevTools:
        ToggleDevTools();
        break;
    case cmdCefFullscreenToogle:
        FullscreenThroughPage();
        break;
    case cmdWindowClose:
        close();
        break;
    case cmdFullScreen:
        ToggleFullscreen();
        break;
    case cmdUiOpenUrl:
        // A command whose argument is missing is ignored.
        if (Data.HasArg(0))
            OpenUrlOutside(Data.ArgText(0));
        break;
    case cmdSupportedDomains:
        if (Data.HasArg(0)) {
            // Stored first and then applied, so the new list is both kept in the settings and used
            // now.
            UI->Settings().SetValue(u"/ui/supportedDomains"_qs, Data.ArgText(0));
            UI->SetSupportedDomains(Data.ArgText(0));
        }
        break;
    case cmdPairDevice:
    case cmdPairDeviceCancel:
    case cmdShowDevicePairForm:
    case cmdCloseDevicePairForm:
        FDevices->HandleCommand(Data);
        break;
    case cmdSetConfig:
        if (Data.HasArg(0)) {
            try {
                // A setting the store rejects is only logged to the page console, and the command
                // ends there.
                UI->Settings().SetValue(Data.ArgText(0), Data.ArgText(1));
                UI->PageSettingChanged(Data.ArgText(0), Data.ArgText(1));
            } catch (const Exception& E) {
                ConsoleLog(E.Message());
            }
        }
        break;
    default:
        break;
    }
}

void TFormBase::OpenUrlOutside(const QString& Url)
{
    const QUrl Target(Url);
    // A refused address is logged without asking the user, and an allowed one still needs the
    // user's consent.
    if (!IsOpenableOutside(Target)) {
        Trace(u"open-url"_qs, u"refused "_qs + Url);
        ConsoleLog(u"Odrzucono adres: "_qs + Url);
        return;
    }
    if (!Ask(OpenOutsideQuestion(Target)))
        return;
    const bool Started = QDesktopServices::openUrl(Target);
    Trace(u"open-url"_qs, (Started ? QString() : u"failed "_qs) + Url);
}

QWebEnginePage* TFormBase::PopupRequested()
{
    // A second popup before the queued preparation ran needs a window too.
    if (!PendingChild || PendingChild->HasPopup())
        PendingChild = CreateChildForm();
    // The hidden window takes the popup now and returns its page to the browser at once; a
    // replacement window is prepared later from the queue.
    QWebEnginePage* Page = PendingChild->TakePopup();
    QueueCommand(cmdCefCreateNextChild);
    return Page;
}

void TFormBase::CreateNextChild()
{
    // Each window with a popup places itself (TakePopup); here
    // the next hidden window is made ready.
    if (!PendingChild || PendingChild->HasPopup())
        PendingChild = CreateChildForm();
}

void TFormBase::ToggleDevTools()
{
    // A second call removes the tools, detaching them from the page before the view is deleted.
    if (FDevTools) {
        FPage->setDevToolsPage(nullptr);
        FDevTools->deleteLater();
        FDevTools = nullptr;
        Trace(u"devtools"_qs, u"hidden"_qs);
        return;
    }
    FDevTools = new QWebEngineView(FSplitter);
    auto* ToolsPage = new QWebEnginePage(UI->Profile(), FDevTools);
    FDevTools->setPage(ToolsPage);
    FPage->setDevToolsPage(ToolsPage);
    FSplitter->addWidget(FDevTools);
    // Example: a 1600-pixel window gives the tools 400 pixels and the page 1200.
    const int Tools = width() / 4;
    FSplitter->setSizes({width() - Tools, Tools});
    Trace(u"devtools"_qs, QStringLiteral("%1 of %2").arg(Tools).arg(width()));
}

void TFormBase::FullscreenThroughPage()
{
    // A click gives the page the user activation its fullscreen request needs.
    QPointer<QWidget> Target = FView ? FView->focusProxy() : nullptr;
    // The press is sent now and the release 50 ms later from the timer, both at the view's
    // top-left corner; the script runs after the release.
    const QPointF At(0, 0);
    if (Target) {
        QMouseEvent Press(QEvent::MouseButtonPress, At, Target->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Target, &Press);
    }
    // Without a focus proxy no click is sent, and the script runs on the next pass of the event
    // loop.
    QTimer::singleShot(Target ? 50 : 0, this, [this, Target, At] {
        if (Target) {
            QMouseEvent Release(QEvent::MouseButtonRelease, At, Target->mapToGlobal(At), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(Target, &Release);
        }
        const bool Force = UI->Settings().GetValue(u"/ui/forceFullscreen"_qs, false);
        // With /ui/forceFullscreen set, the page is not asked to toggle while the window is
        // fullscreen, so it stays fullscreen.
        if (!Force || !isFullScreen())
            RunScript(u"uiToggleFullScreen();"_qs);
    });
}

void TFormBase::ToggleFullscreen()
{
    // Flips the window state directly, without involving the page.
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
    Trace(u"fullscreen"_qs, isFullScreen() ? u"on"_qs : u"off"_qs);
}

void TFormBase::SendSettingsToPage()
{
    // The page is only told that its copy is out of date: it reads the
    // settings again through the values request, which the shell answers
    // only to a document of a supported origin, so the text needs no
    // encoding and never reaches a page of another site that may have
    // replaced this one in the meantime.
    if (FPage && FPage->ShowsSupportedDocument()) {
        // The settings JSON goes to UI before the page is told, so the page's next values request
        // finds the new copy.
        UI->PageSettingsPushed(UI->Settings().AsJSON());
        FPage->runJavaScript(UiSettingsPushedScript(), UiBridgeWorldId);
    }
    // The window's own settings are applied even when no supported page is shown.
    ApplyUiSettings();
}

void TFormBase::SaveSettingsFromPage(const QString& Json)
{
    // Read as the store reads its file: within its limits, in linear time.
    nlohmann::ordered_json Tree;
    try {
        // A parse failure leaves Tree null, which the object check below reports.
        Tree = ReadJson(Json.toUtf8(), TUISettings::Limits);
    } catch (const Exception&) {
    }
    if (!Tree.is_object()) {
        ShowError(u"Ustawienia"_qs, u"Niepoprawne ustawienia: oczekiwano obiektu JSON."_qs);
        return;
    }
    try {
        for (const auto& [Name, Value] : Tree.items()) {
            // Each top-level key is used as the setting path exactly as the page wrote it.
            const QString Path = QString::fromStdString(Name);
            // Nested values and null have no text form: they are skipped.
            if (Value.is_string())
                UI->Settings().SetValue(Path, QString::fromStdString(Value.get<std::string>()));
            else if (Value.is_boolean() || Value.is_number())
                UI->Settings().SetValue(Path, QString::fromStdString(Value.dump()));
            else
                ConsoleLog(u"Pominięto ustawienie "_qs + Path);
        }
        // Reached only when every value was stored, because a failing SetValue skips the rest of
        // the object and the saving of bounds.
        WriteBounds();
        UI->Settings().Flush();
    } catch (const Exception& E) {
        ShowError(u"Ustawienia"_qs, E.Message());
    }
    // The page gets its settings again even after an error, so it sees what was actually stored.
    SendSettingsToPage();
}

void TFormBase::KeyReleased(int Key)
{
    switch (Key) {
    case Qt::Key_F5:
        if (FPage)
            FPage->triggerAction(QWebEnginePage::Reload);
        break;
    case Qt::Key_F11:
        // F11 and F12 are queued like page commands and go through HandleCommand.
        QueueCommand(cmdCefFullscreenToogle);
        break;
    case Qt::Key_F12:
        QueueCommand(cmdCefDevTools);
        break;
    default:
        break;
    }
}

bool TFormBase::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyRelease && Watched->isWidgetType()) {
        auto* Widget = static_cast<QWidget*>(Watched);
        auto* Key = static_cast<QKeyEvent*>(Event);
        // Each key reaches the focused control first; parents may see it again.
        const bool Target = Widget == QApplication::focusWidget() || (!QApplication::focusWidget() && Widget == this);
        // Each window's filter sees keys of every window, so only keys in this window count, and
        // auto-repeat is ignored so that holding F5 reloads once.
        if (Target && Widget->window() == this && !Key->isAutoRepeat())
            KeyReleased(Key->key());
    }
    // Nothing is consumed: the event continues to its widget.
    return QMainWindow::eventFilter(Watched, Event);
}

void TFormBase::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // A window coming back from the task bar was never hidden.
    if (!Event->spontaneous())
        FDevices->FormShow();
}

void TFormBase::hideEvent(QHideEvent* Event)
{
    QMainWindow::hideEvent(Event);
    // Spontaneous hides, such as minimising, do not notify the device form.
    if (!Event->spontaneous())
        FDevices->FormHide();
}

QRect TFormBase::VirtualDesktop()
{
    QScreen* Screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1920x1080 desktop is assumed.
    return Screen ? Screen->virtualGeometry() : QRect(0, 0, 1920, 1080);
}

QRect TFormBase::FitToDesktop(const QRect& Rect, const QRect& Desktop)
{
    const int W = Rect.width(), H = Rect.height();
    int Left = Rect.left(), Top = Rect.top();
    int Right = Left + W, Bottom = Top + H;
    const int DL = Desktop.left(), DT = Desktop.top(), DW = Desktop.width(), DH = Desktop.height();
    // A window may stick out by up to 10 pixels; beyond that it is pulled in and cut to the
    // desktop's size. Example: on a desktop 1920 wide, a window at -50 with width 800 becomes
    // 0..800, and one at 0 with width 2400 becomes 0..1920.
    if (Left < DL - 10) {
        Left = DL;
        Right = DL + std::min(W, DW);
    }
    // Checked after the left edge, so a window too wide for both sides ends flush with the right
    // edge.
    if (Right > DL + DW + 10) {
        Left = DL + DW - std::min(W, DW);
        Right = DL + DW;
    }
    if (Top < DT - 10) {
        Top = DT;
        Bottom = DT + std::min(H, DH);
    }
    if (Bottom > DT + DH + 10) {
        Top = DT + DH - std::min(H, DH);
        Bottom = DT + DH;
    }
    return QRect(Left, Top, Right - Left, Bottom - Top);
}
