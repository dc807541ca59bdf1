#pragma once

#include <QString>

// Lines about what the shell does (commands, questions, window state) on the
// standard error, for whoever drives the shell from outside (option --trace).
void SetTraceEnabled(bool Enabled);
bool TraceEnabled();
// Always writes when Force is set.
void Trace(const QString& What, const QString& Detail, bool Force = false);
