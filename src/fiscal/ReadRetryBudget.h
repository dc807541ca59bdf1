#pragma once

// How long drivers wait for a device's answer: up to Attempts × DelayMs
// milliseconds. Shared by the printers of the thread that does the fiscal
// work (only one printer exists at a time). The fiscalizer narrows it
// around connecting and closing a document; drivers reset it after each
// command.
constexpr int DefaultRetryAttempts = 240;
constexpr int DefaultRetryDelayMs = 50;

int RetryAttempts();
int RetryDelayMs();
void SetRetryAttempts(int Attempts);
void SetRetryDelayMs(int DelayMs);
// Attempts × delay, the longest wait for one answer.
int RetryBudgetMs();
// Back to 240 attempts of the base delay.
void ResetRetryBudget();
// The delay ResetRetryBudget goes back to: DefaultRetryDelayMs unless set
// (tests shorten every wait with it).
void SetBaseRetryDelayMs(int DelayMs);

// Sets the attempt count for a scope and resets the budget when it ends,
// also when an exception leaves it.
class TRetryBudgetScope {
public:
    explicit TRetryBudgetScope(int Attempts) { SetRetryAttempts(Attempts); }
    ~TRetryBudgetScope() { ResetRetryBudget(); }
    TRetryBudgetScope(const TRetryBudgetScope&) = delete;
    TRetryBudgetScope& operator=(const TRetryBudgetScope&) = delete;
};
