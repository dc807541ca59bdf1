#pragma once

#include "fiscal/flows/FiscalPage.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The page of the printing flows as seen from the printer's thread: every
// call is carried out by the real page on the thread of its window, in the
// order the flows made them. Messages and scripts go on at once; a message
// box (Inform) waits for the user's answer, while the window's thread goes
// on serving the window.
//
// The window detaches it before it goes away; from then on calls are
// dropped and nothing waits for the window any more.
class TMarshalledFiscalPage : public IFiscalPage {
public:
    // Target is called on the thread of Context (the window holding it).
    TMarshalledFiscalPage(IFiscalPage& Target, QObject* Context);
    ~TMarshalledFiscalPage() override;
    TMarshalledFiscalPage(const TMarshalledFiscalPage&) = delete;
    TMarshalledFiscalPage& operator=(const TMarshalledFiscalPage&) = delete;

    // On the window's thread, before the target or the context is gone.
    void Detach();

    void RunScript(const QString& Script) override;
    void ShowError(const QString& Title, const QString& Message) override;
    void ShowSuccess(const QString& Title, const QString& Message) override;
    void ShowLoader(const QString& Text) override;
    void HideLoader() override;
    void Inform(const QString& Text) override;
    void ConsoleLog(const QString& Text) override;

private:
    struct TState {
        std::mutex Lock;
        std::condition_variable Answered;
        bool Detached = false;
        QObject* Context = nullptr;
        IFiscalPage* Target = nullptr;
    };
    using TCall = std::function<void(IFiscalPage&)>;

    // Queues Call for the window's thread; false once detached.
    bool Post(TCall Call, std::shared_ptr<bool> Done = {});
    // Queues Call and waits until it has returned or the page is detached.
    void PostAndWait(TCall Call);

    std::shared_ptr<TState> FState;
};
