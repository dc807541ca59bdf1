/*
 * Holds the retry budget in thread-local counters, so each thread's changes leave other threads'
 * waits untouched.
 */
#include "fiscal/ReadRetryBudget.h"

namespace {
thread_local int Attempts = DefaultRetryAttempts;
thread_local int DelayMs = DefaultRetryDelayMs;
thread_local int BaseDelayMs = DefaultRetryDelayMs;
}

int RetryAttempts() { return Attempts; }
int RetryDelayMs() { return DelayMs; }
void SetRetryAttempts(int Value) { Attempts = Value; }
void SetRetryDelayMs(int Value) { DelayMs = Value; }
int RetryBudgetMs() { return Attempts * DelayMs; }

void ResetRetryBudget()
{
    Attempts = DefaultRetryAttempts;
    // Goes back to the base delay, not the default, so a delay set by SetBaseRetryDelayMs outlasts
    // every reset.
    DelayMs = BaseDelayMs;
}

void SetBaseRetryDelayMs(int Value)
{
    BaseDelayMs = Value;
    DelayMs = Value;
}
