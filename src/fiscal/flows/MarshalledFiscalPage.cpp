/*
 * Forwards each page call made on another thread to the real page on its window's thread, by
 * queueing a lambda to the context object. All calls share one state block through a shared
 * pointer, so a queued lambda keeps it alive after this object is gone. Detach, under the lock,
 * makes later posts fail and makes queued lambdas skip the target. Only Inform waits, on a
 * condition variable that wakes when its call has run or the page is detached.
 */
#include "fiscal/flows/MarshalledFiscalPage.h"

#include <QThread>

TMarshalledFiscalPage::TMarshalledFiscalPage(IFiscalPage& Target, QObject* Context)
    : FState(std::make_shared<TState>())
{
    FState->Context = Context;
    FState->Target = &Target;
}

TMarshalledFiscalPage::~TMarshalledFiscalPage() = default;

void TMarshalledFiscalPage::Detach()
{
    {
        // Cleared under the lock so Post and PostAndWait see one consistent state; the waiters are
        // woken afterwards, so a blocked Inform returns at once.
        const std::lock_guard Guard(FState->Lock);
        FState->Detached = true;
        FState->Context = nullptr;
        FState->Target = nullptr;
    }
    FState->Answered.notify_all();
}

bool TMarshalledFiscalPage::Post(TCall Call, std::shared_ptr<bool> Done)
{
    // Holding the lock while queueing keeps Detach from clearing Context between the check and
    // invokeMethod.
    const std::lock_guard Guard(FState->Lock);
    if (FState->Detached)
        return false;
    // Calls queued to one object run in the order they were queued. The
    // window's thread reads Detached without the lock: it is the thread
    // that sets it.
    QMetaObject::invokeMethod(
        FState->Context,
        [State = FState, Call = std::move(Call), Done = std::move(Done)] {
            // A detached page drops the call but still signals Done, so no waiter is left hanging.
            if (!State->Detached)
                Call(*State->Target);
            if (Done) {
                {
                    // Done is set under the lock so a waiter cannot miss the notification between
                    // its check and its wait.
                    const std::lock_guard Guard(State->Lock);
                    *Done = true;
                }
                State->Answered.notify_all();
            }
        },
        Qt::QueuedConnection);
    return true;
}

void TMarshalledFiscalPage::PostAndWait(TCall Call)
{
    bool OnWindowThread = false;
    {
        const std::lock_guard Guard(FState->Lock);
        // Compared under the lock; after Detach the context is null and this stays false.
        OnWindowThread = FState->Context && FState->Context->thread() == QThread::currentThread();
    }
    // On the window's own thread there is nothing to marshal, and waiting
    // for a queued call would never end.
    if (OnWindowThread) {
        Call(*FState->Target);
        return;
    }
    auto Done = std::make_shared<bool>(false);
    // Post fails only after Detach, and then there is nothing to wait for.
    if (!Post(std::move(Call), Done))
        return;
    std::unique_lock Guard(FState->Lock);
    // The predicate covers spurious wakeups and ends the wait when Detach runs.
    FState->Answered.wait(Guard, [&] { return *Done || FState->Detached; });
}

void TMarshalledFiscalPage::RunScript(const QString& Script)
{
    Post([Script](IFiscalPage& Page) { Page.RunScript(Script); });
}

void TMarshalledFiscalPage::ShowError(const QString& Title, const QString& Message)
{
    Post([Title, Message](IFiscalPage& Page) { Page.ShowError(Title, Message); });
}

void TMarshalledFiscalPage::ShowSuccess(const QString& Title, const QString& Message)
{
    Post([Title, Message](IFiscalPage& Page) { Page.ShowSuccess(Title, Message); });
}

void TMarshalledFiscalPage::ShowLoader(const QString& Text)
{
    Post([Text](IFiscalPage& Page) { Page.ShowLoader(Text); });
}

void TMarshalledFiscalPage::HideLoader()
{
    Post([](IFiscalPage& Page) { Page.HideLoader(); });
}

void TMarshalledFiscalPage::Inform(const QString& Text)
{
    PostAndWait([Text](IFiscalPage& Page) { Page.Inform(Text); });
}

void TMarshalledFiscalPage::ConsoleLog(const QString& Text)
{
    Post([Text](IFiscalPage& Page) { Page.ConsoleLog(Text); });
}
