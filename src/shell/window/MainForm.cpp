/*
 * The shell's main window. It builds the top bar above the browser, guards the page's navigations,
 * and remembers the last page address under /ui/location. It also owns the receipt printer, the
 * OCR reader, the scanner and the updater. Page signals and the top-bar buttons mostly queue
 * commands; HandleCommand handles them later on the main thread, after the base class. Closing
 * waits while the printer is busy; the printer's ReadyToClose signal then closes the window. The
 * first show restores the saved bounds, and every close writes them back.
 */
#include "shell/window/MainForm.h"

#include "bridge/SupportedDomains.h"
#include "capture/ocr/ComboOcrButton.h"
#include "capture/ocr/ComboOcrResult.h"
#include "core/Exception.h"
#include "core/ProgramFolder.h"
#include "settings/Autorun.h"
#include "settings/LegacySettings.h"
#include "settings/RemoteHelp.h"
#include "settings/UISettings.h"
#include "shell/browser/BrowserPage.h"
#include "shell/browser/ForeignNavigationBlock.h"
#include "shell/browser/MainFrameCover.h"
#include "shell/browser/OwnNavigations.h"
#include "shell/window/ChildForm.h"
#include "shell/window/MenuPanel.h"
#include "shell/browser/NavigationPolicy.h"
#include "shell/browser/PageValues.h"
#include "shell/browser/PortChoices.h"
#include "shell/window/SpeedButtonRotated.h"
#include "shell/window/Icons.h"
#include "shell/program/Trace.h"
#include "shell/program/UI.h"
#include "shell/window/WindowBounds.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
// The top bar's background and the hover colour of its buttons, put into the bar's style sheet in
// CreateTopBar.
const char* const TopBarColor = "#3d3d3d";
const char* const MenuHoverColor = "#232323";

// A flat button, 50 pixels high, with a 24×24 icon. Only the width varies: 36 for the information
// button and 50 for the others.
QToolButton* FlatButton(QWidget* Parent, const QIcon& Icon, int Width)
{
    auto* B = new QToolButton(Parent);
    B->setAutoRaise(true);
    B->setIcon(Icon);
    B->setIconSize(QSize(24, 24));
    B->setFixedSize(Width, 50);
    B->setCursor(Qt::PointingHandCursor);
    return B;
}
}

TMainForm::TMainForm()
    // A window that waits for the printer closes, and so ends the shell,
    // once the receipt is done.
    : FUpdate(*this, [this] {
          // close() returns false when closeEvent ignores the close, as it does while the printer
          // is busy. The application quits only when the window really closed.
          if (close())
              QCoreApplication::quit();
      })
{
    setWindowTitle(u"Initializing browser. Please wait..."_qs);
    // The starting size and place; on the first show, RestoreBounds replaces them with the saved
    // bounds.
    resize(814, 641);
    move(258, 86);

    auto* Central = new QWidget(this);
    auto* Layout = new QVBoxLayout(Central);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    CreateTopBar();
    // FBtnUpdate exists only once CreateTopBar has run, so the binding must come after it.
    FUpdate.BindButton(FBtnUpdate);
    Layout->addWidget(FTopBar);
    CreateBrowser();
    // A stretch of 1 gives the browser all the height below the 50-pixel top bar.
    Layout->addWidget(BrowserControl(), 1);
    setCentralWidget(Central);

    // The first hidden popup window is made now, so the page's first popup finds one waiting.
    // Being a QPointer, PendingChild reads null if that window is deleted.
    PendingChild = CreateChildForm();

    // This runs before any setting is read below.
    MigrateLegacySettings(UI->SettingsFolder(), UI->Settings());

    QWebEnginePage* P = Page();
    // The title is only stored here; the caption is set later, when the queued command runs.
    connect(P, &QWebEnginePage::titleChanged, this, [this](const QString& Title) {
        FPageTitle = Title;
        QueueCommand(cmdCefUpdateCaption);
    });
    // HandleCommand reads FIsLoading for cmdCefUpdateUi to start or stop the reload button's
    // animation.
    connect(P, &QWebEnginePage::loadStarted, this, [this] {
        FIsLoading = true;
        QueueCommand(cmdCefUpdateUi);
    });
    connect(P, &QWebEnginePage::loadFinished, this, [this] {
        FIsLoading = false;
        QueueCommand(cmdCefUpdateUi);
    });
    connect(P, &QWebEnginePage::urlChanged, this, &TMainForm::AddressChanged);
    // Only loads that ShowsLoadedPage accepts, judged by status and error domain, reach
    // PageLoadEnded.
    connect(P, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& Info) {
        if (ShowsLoadedPage(Info.status(), Info.errorDomain()))
            PageLoadEnded(Info.url(), Info.errorCode());
    });
    // The guards are set before the first load, so the start address already goes through the
    // navigation filter.
    GuardPage();

    SendSettingsToPage();
    // A stored address whose host is not one of the service domains is replaced by the login URL.
    FStartUrl = NormalizeLocation(UI->Settings().GetValue(u"/ui/location"_qs, QString()));
    Trace(u"start"_qs, FStartUrl);
    View()->load(QUrl(FStartUrl));

    // The printer journal file lives in the settings folder.
    FPrinterWorker = std::make_unique<TPrinterWorker>(
        TmtFiscalizer::TDriverFactory(), QDir(UI->SettingsFolder()).filePath(QLatin1String(TFiscalJournal::FileName)));
    FPrinter = std::make_unique<TFormPrinter>(*this, *FPrinterWorker);
    // A close deferred by closeEvent while printing goes through once the printer says it is
    // ready.
    connect(FPrinter.get(), &TFormPrinter::ReadyToClose, this, &QWidget::close);
    FPrinter->SettleJournal();
    CreateOcr();
    FScan = std::make_unique<TScan>(FScanPage, UI->Settings(), this);
    // Cleared in PageLoadEnded only after a decoration succeeds.
    FFirstLoad = true;
}

TMainForm::~TMainForm()
{
    // FPrinter was made with a reference to *FPrinterWorker, so it is destroyed first, whatever
    // the member order is.
    FPrinter.reset();
    FPrinterWorker.reset();
}

void TMainForm::CreateOcr()
{
    // Stays Hidden if anything below throws, so a failed reader leaves its button hidden.
    TOcrButtonState Button = TOcrButtonState::Hidden;
    try {
        FOcr = std::make_unique<TComboOcrWrapper>();
        // The wrapper raises these on this thread, whatever thread the
        // reader's library reports on.
        connect(FOcr.get(), &TComboOcrWrapper::OnStatus, this, &TMainForm::ConsoleLog);
        connect(FOcr.get(), &TComboOcrWrapper::OnLog, this, &TMainForm::ConsoleLog);
        connect(FOcr.get(), &TComboOcrWrapper::OnDone, this,
                [this](int, bool, const QStringList& Items) { OcrDone(Items); });
        FOcr->Load(ProgramFolder());
        FOcr->CreateDevice();
        Button = InitOcr(*FOcr);
    } catch (const Exception& E) {
        // The wrapper has logged why; the shell carries on without a reader.
        Trace(u"ocr"_qs, E.Message(), true);
        FOcr.reset();
    }
    // A Disabled reader shows a greyed button; a Ready one shows an enabled button with green
    // text; a Hidden one shows none.
    FBtnOcr->setVisible(Button != TOcrButtonState::Hidden);
    FBtnOcr->setEnabled(Button == TOcrButtonState::Ready);
    if (Button == TOcrButtonState::Ready)
        FBtnOcr->setStyleSheet(u"QToolButton { color: rgb(0, 128, 0); }"_qs);
    Trace(u"ocr"_qs, Button == TOcrButtonState::Ready ? u"ready"_qs
                     : Button == TOcrButtonState::Disabled ? u"no device"_qs : u"none"_qs);
}

void TMainForm::OcrDone(const QStringList& Items)
{
    // The read items become JSON; the JSON is logged to the page console and handed to the page
    // through a script.
    const QString Json = ComboOcrJson(Items);
    ConsoleLog(Json);
    RunScript(OnComboOcrScript(Json));
}

void TMainForm::CreateTopBar()
{
    // The object name lets the #topBar rule colour only the bar itself, not its child widgets.
    FTopBar = new QWidget(this);
    FTopBar->setObjectName(u"topBar"_qs);
    FTopBar->setFixedHeight(50);
    FTopBar->setAutoFillBackground(true);
    FTopBar->setStyleSheet(QStringLiteral("#topBar { background: %1; } QToolButton { border: none; color: #C0C0C0; }"
                                          " QToolButton:hover { background: %2; }")
                               .arg(QLatin1String(TopBarColor), QLatin1String(MenuHoverColor)));
    auto* Bar = new QHBoxLayout(FTopBar);
    Bar->setContentsMargins(0, 0, 5, 0);
    Bar->setSpacing(0);

    FPnlMenu = new TMenuPanel(MakeIcon(TIcon::Menu), FTopBar);
    connect(FPnlMenu, &TMenuPanel::Clicked, this, [this] { QueueCommand(cmdToogleMenu); });
    Bar->addWidget(FPnlMenu);
    // The stretch keeps the menu at the left and pushes the label and buttons to the right edge.
    Bar->addStretch(1);

    FBtnInfo = FlatButton(FTopBar, MakeIcon(TIcon::Info), 36);
    FBtnUpdate = new QToolButton(FTopBar);
    FBtnUpdate->setText(u"Aktualizacja"_qs);
    FBtnUpdate->setFixedHeight(50);
    FBtnOcr = FlatButton(FTopBar, MakeIcon(TIcon::Ocr), 50);
    FBtnOcr->setToolTip(u"[OCR]"_qs);
    // Stays disabled until CreateOcr knows the reader's state.
    FBtnOcr->setEnabled(false);
    FBtnReload = new TSpeedButtonRotated(FTopBar);
    FBtnReload->setAutoRaise(true);
    FBtnReload->setIcon(MakeIcon(TIcon::Reload));
    FBtnReload->setIconSize(QSize(24, 24));
    FBtnReload->setFixedSize(50, 50);
    FBtnReload->setCursor(Qt::PointingHandCursor);
    FBtnClose = FlatButton(FTopBar, MakeIcon(TIcon::Close), 50);
    // Stays hidden until closeEvent puts off a close because the printer is busy.
    FLbClosing = new QLabel(u"Zamykanie po zakończeniu wydruku…"_qs, FTopBar);
    FLbClosing->setStyleSheet(u"QLabel { color: #FFFFFF; padding: 0 10px; }"_qs);
    FLbClosing->hide();
    Bar->addWidget(FLbClosing);
    // The cast gives the initializer list one element type; the buttons appear left to right in
    // this order.
    for (QToolButton* B : {FBtnInfo, FBtnUpdate, FBtnOcr, static_cast<QToolButton*>(FBtnReload), FBtnClose})
        Bar->addWidget(B);
    // ReapplyViewState shows the close button and CreateOcr the OCR button; until then they stay
    // hidden.
    FBtnInfo->hide();
    FBtnUpdate->hide();
    FBtnOcr->hide();
    FBtnClose->hide();

    // The button also serves as stop. While it animates, a click stops the load; otherwise it
    // reloads. cmdCefUpdateUi then syncs the animation with FIsLoading.
    connect(FBtnReload, &QToolButton::clicked, this, [this] {
        if (FBtnReload->Animate()) {
            FBtnReload->SetAnimate(false);
            Page()->triggerAction(QWebEnginePage::Stop);
        } else {
            FBtnReload->SetAnimate(true);
            Page()->triggerAction(QWebEnginePage::Reload);
        }
    });
    connect(FBtnClose, &QToolButton::clicked, this, &QWidget::close);
}

QString TMainForm::NormalizeLocation(const QString& Address) const
{
    return NormalizeLocation(Address, UI->Options().ServiceDomain, UI->Options().LoginUrl);
}

// ServiceDomain may hold, for example, two names as "first;second". The address is kept only if
// its host matches one of the split names; otherwise the login URL is returned.
QString TMainForm::NormalizeLocation(const QString& Address, const QString& ServiceDomain, const QString& LoginUrl)
{
    // The service may have several domains, ";" between them.
    if (IsSupportedHost(QUrl(Address).host(), ServiceDomain.split(u';')))
        return Address;
    return LoginUrl;
}

void TMainForm::Navigate(const QString& Address)
{
    // This address is neither stored nor loaded.
    if (Address == u"about:invalid")
        return;
    // The location is saved before loading, so the next start resumes at this address even if the
    // load fails.
    FLocation = Address;
    UI->Settings().SetValue(u"/ui/location"_qs, FLocation);
    View()->load(QUrl(Address));
}

void TMainForm::GuardPage()
{
    TBrowserPage* P = BrowserPage();
    P->SetNavigationFilter([this](const QUrl& Url, QWebEnginePage::NavigationType Type, bool MainFrame) {
        return NavigationAllowed(Url, Type, MainFrame);
    });
    new TForeignNavigationBlock(P, [] { return UI->SupportedDomains(); });
    FOwnNavigations = new TOwnNavigations(P);
    // The cover gets a test for supported URLs, and a fallback that recomputes the normalized
    // saved location each time it is asked.
    new TMainFrameCover(
        P, View(), [](const QUrl& Url) { return UI->IsSupportedUrl(Url); },
        [this] { return QUrl(NormalizeLocation(FLocation)); });
}

bool TMainForm::NavigationAllowed(const QUrl& Url, QWebEnginePage::NavigationType Type, bool MainFrame)
{
    // Another site started it; the block has said so.
    if (TForeignNavigationBlock::IsRefusedNavigation(Url))
        return false;
    if (IsAllowedInMainWindow(Url, MainFrame, UI->SupportedDomains()))
        return true;
    // The page stays as it is; the user may open the address elsewhere. A
    // link, form or script of the page is offered only when the page's own
    // document started it: another window may name any address. The
    // shell's own loads and the redirects of allowed navigations are.
    Trace(u"navigation"_qs, u"refused "_qs + Url.toString());
    // The offer is queued, so the address is opened later and not from inside the navigation
    // check.
    const auto Offer = [this, Url] { QueueCommand(cmdUiOpenUrl, {Url.toString()}); };
    const bool StartedByDocument = Type == QWebEnginePage::NavigationTypeLinkClicked
        || Type == QWebEnginePage::NavigationTypeFormSubmitted || Type == QWebEnginePage::NavigationTypeOther;
    if (MainFrame && StartedByDocument)
        FOwnNavigations->IfStartedByPage(Url, Offer);
    else
        Offer();
    // The navigation is refused whether or not the address was offered.
    return false;
}

void TMainForm::PageLoadEnded(const QUrl& Url, int StatusCode)
{
    switch (LoadEndActionFor(Url, StatusCode)) {
    case TLoadEndAction::Recover: {
        // A recovering load goes back to the saved location, or to the login URL when that is
        // empty or foreign.
        const QString Target = NormalizeLocation(FLocation);
        Trace(u"page"_qs, Url.toString() + u" -> "_qs + Target);
        // Not from inside the browser's notification.
        QMetaObject::invokeMethod(this, [this, Target] { Navigate(Target); }, Qt::QueuedConnection);
        return;
    }
    case TLoadEndAction::Ignore:
        return;
    case TLoadEndAction::Decorate:
        break;
    }
    QString Error;
    // Decorate runs its scripts through RunScript and is told whether the top bar is hidden. On
    // failure, FFirstLoad stays set.
    if (!FDecoration.Decorate([this](const QString& Script) { RunScript(Script); }, FTopBar->isHidden(), &Error)) {
        Trace(u"decoration"_qs, Error + u" (the page stays as it is)"_qs, true);
        return;
    }
    Trace(u"decoration"_qs, Url.toString());
    FFirstLoad = false;
}

void TMainForm::ToggleMenu()
{
    RunScript(FDecoration.ToggleMenuScript());
    Trace(u"menu"_qs, u"toggled"_qs);
}

void TMainForm::ShowSettingsDialog()
{
    // The file first: without it the page is left as it is.
    const QString Script
        = FDecoration.SettingsDialogScript(PortChoicesJson(UI->Settings().GetValue(u"/fiscal/port"_qs, QString())));
    SendSettingsToPage();
    RunScript(Script);
    Trace(u"settings"_qs, u"dialog"_qs);
}

void TMainForm::AddressChanged(const QUrl& Url)
{
    // Navigate and the constructor's first load fill FLocation, so this only records an address
    // after SignOut has cleared it.
    if (!FLocation.isEmpty())
        return;
    const QString Address = Url.toString();
    // Blank and blocked documents ("about:blank#blocked") are no page to
    // come back to.
    if (Address.isEmpty() || Address.startsWith(u"about:"_qs, Qt::CaseInsensitive)
        || Address.contains(UI->Options().LoginMarker(), Qt::CaseInsensitive))
        return;
    FLocation = Address;
    UI->Settings().SetValue(u"/ui/location"_qs, FLocation);
}

void TMainForm::SignOut()
{
    if (!Ask(u"Czy chcesz się wylogować?"_qs))
        return;
    // The page's own sign-out script runs first. The stored location then becomes the login URL,
    // and the next real page after login is recorded again by AddressChanged.
    RunScript(u"onLogOut();"_qs);
    FLocation.clear();
    UI->Settings().SetValue(u"/ui/location"_qs, UI->Options().LoginUrl);
    Navigate(UI->Options().LoginUrl);
}

QString TMainForm::CaptionFor(const QString& PageTitle)
{
    // Only text after the first dash is kept. For example, "Shop - Orders" has its dash at 5, so
    // mid(6) gives " Orders", trimmed to "Orders". A title with no dash is kept whole.
    const qsizetype Dash = PageTitle.indexOf(u'-');
    const QString Text = Dash >= 0 ? PageTitle.mid(Dash + 1, 999).trimmed() : PageTitle;
    return CaptionPrefix() + Text;
}

void TMainForm::UpdateCaption()
{
    setWindowTitle(CaptionFor(FPageTitle));
    Trace(u"caption"_qs, windowTitle());
}

void TMainForm::ApplyViewState(std::unique_ptr<TViewStateJson> State)
{
    // The state is kept so that fullscreen changes can apply it again.
    FViewState = std::move(State);
    ReapplyViewState();
}

void TMainForm::ReapplyViewState()
{
    if (!FViewState)
        return;
    FPnlMenu->setVisible(FViewState->showMenuButton);
    // The close button shows only in fullscreen, and only when the view state asks for it.
    FBtnClose->setVisible(isFullScreen() && FViewState->showFullScreenCloseButton);
    Trace(u"viewstate"_qs, QStringLiteral("menu=%1 close=%2")
                               .arg(FPnlMenu->isVisibleTo(this) ? u"shown"_qs : u"hidden"_qs,
                                    FBtnClose->isVisibleTo(this) ? u"shown"_qs : u"hidden"_qs));
}

void TMainForm::ToggleFullscreen()
{
    // With forced fullscreen, a fullscreen window cannot leave it, but a windowed one can still
    // enter it. The view state is applied again in every case, since the close button depends on
    // fullscreen.
    const bool Force = UI->Settings().GetValue(u"/ui/forceFullscreen"_qs, false);
    if (!Force || !isFullScreen())
        TFormBase::ToggleFullscreen();
    ReapplyViewState();
}

void TMainForm::ApplyUiSettings()
{
    // If the window is already fullscreen, the forced toggle does nothing. Autorun is written only
    // when the stored choice differs from the current one.
    if (UI->Settings().GetValue(u"/ui/forceFullscreen"_qs, false))
        ToggleFullscreen();
    const bool Autorun = UI->Settings().GetValue(u"/ui/autorun"_qs, false);
    if (GetAutorun(u"KalvetorUI"_qs) != Autorun)
        SetAutorun(u"KalvetorUI"_qs, QCoreApplication::applicationFilePath(), Autorun);
}

void TMainForm::KeyReleased(int Key)
{
    // The base class handles the key first; Escape then also removes the page's menu element if it
    // exists.
    TFormBase::KeyReleased(Key);
    if (Key == Qt::Key_Escape)
        RunScript(u"if($(\"#uiMenu\").length > 0) {   $(\"#uiMenu\").remove(); }"_qs);
}

TFormBase* TMainForm::CreateChildForm()
{
    return new TChildForm(this);
}

void TMainForm::HandleCommand(const TAsyncMessageData& Data)
{
    // The base class handles the command first; the switch adds the commands of the main window.
    TFormBase::HandleCommand(Data);
    switch (Data.Command) {
    case cmdCefUpdateUi:
        FBtnReload->SetAnimate(FIsLoading);
        break;
    case cmdCefUpdateCaption:
        UpdateCaption();
        break;
    case cmdSignOut:
        SignOut();
        break;
    case cmdSaveSettings:
        if (Data.HasArg(0))
            SaveSettingsFromPage(Data.ArgText(0));
        break;
    case cmdSetViewState:
        if (Data.HasArg(0)) {
            try {
                // Invalid JSON raises an Exception. The error goes to the page console, and the
                // previous view state stays.
                ApplyViewState(TJsonComponent::CreateFromJSON<TViewStateJson>(Data.ArgText(0)));
            } catch (const Exception& E) {
                ConsoleLog(u"setViewState: "_qs + E.Message());
            }
        }
        break;
    case cmdPrintReceipt:
    case cmdPrintTestReceipt:
    case cmdTestFiscalSettings:
    case cmdPrintDailyReport:
    case cmdPrintMonthlyReport:
        // All five print commands go to the printer form.
        FPrinter->HandleCommand(Data);
        break;
    case cmdRemoteHelp:
        if (!StartRemoteHelpTool(QCoreApplication::applicationDirPath()))
            Inform(RemoteHelpFailedMessage());
        break;
    case cmdScanComboOcr:
        // The reader is used only if it survived CreateOcr and its device was created.
        if (FOcr && FOcr->Created())
            FOcr->Read();
        break;
    case cmdScanImage:
        if (Data.HasArg(0))
            FScan->ScanImage(Data.ArgText(0));
        break;
    case cmdUpdate:
        // Without its argument the command does nothing, as every command
        // that needs one.
        if (Data.HasArg(0))
            FUpdate.StartUpdate(Data.ArgBool(0));
        break;
    case cmdToogleMenu:
        ToggleMenu();
        break;
    case cmdSettings:
        ShowSettingsDialog();
        break;
    default:
        break;
    }
}

void TMainForm::showEvent(QShowEvent* Event)
{
    TFormBase::showEvent(Event);
    // Only the first show sets the bare caption prefix and restores the bounds; later shows keep
    // what the user has.
    if (!FBoundsRestored) {
        FBoundsRestored = true;
        setWindowTitle(CaptionPrefix());
        Trace(u"caption"_qs, windowTitle());
        RestoreBounds();
    }
}

void TMainForm::RestoreBounds()
{
    // A window already switched to fullscreen by the settings stays so.
    if (isFullScreen())
        return;
    // normalGeometry is used when it is valid, as it is for a maximised window; otherwise the
    // current geometry is used.
    const QRect Current = normalGeometry().isValid() ? normalGeometry() : geometry();
    const TWindowBounds Bounds = SavedWindowBounds(UI->Settings(), Current, VirtualDesktop());
    setGeometry(Bounds.Rect);
    if (Bounds.Maximised)
        showMaximized();
}

void TMainForm::WriteBounds()
{
    const QRect Restored = normalGeometry().isValid() ? normalGeometry() : geometry();
    // The states are tested in this order, so fullscreen (3) wins over maximised (2) and minimised
    // (1); 0 means normal.
    const int State = isFullScreen() ? 3 : isMaximized() ? 2 : isMinimized() ? 1 : 0;
    WriteWindowBounds(UI->Settings(), geometry(), Restored, State);
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // A document being printed is never left half done: the window stays,
    // says why, and closes when the printer is done. Asking again changes
    // nothing.
    if (!FPrinter->MayClose()) {
        // The window stays open; the printer's ReadyToClose calls close again when it is done.
        Event->ignore();
        FLbClosing->show();
        return;
    }
    // The bounds are written before the flush, so they are saved too. A failed flush is traced,
    // and the window still closes.
    WriteBounds();
    try {
        UI->Settings().Flush();
    } catch (const Exception& E) {
        Trace(u"settings"_qs, E.Message(), true);
    }
    TFormBase::closeEvent(Event);
}
