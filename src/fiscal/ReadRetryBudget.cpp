#include "fiscal/ReadRetryBudget.h"

namespace {
int Attempts = DefaultRetryAttempts;
int DelayMs = DefaultRetryDelayMs;
}

int RetryAttempts() { return Attempts; }
int RetryDelayMs() { return DelayMs; }
void SetRetryAttempts(int Value) { Attempts = Value; }
void SetRetryDelayMs(int Value) { DelayMs = Value; }
int RetryBudgetMs() { return Attempts * DelayMs; }

void ResetRetryBudget()
{
    Attempts = DefaultRetryAttempts;
    DelayMs = DefaultRetryDelayMs;
}
