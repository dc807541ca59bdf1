/*
 * Writes prefixed trace lines to standard error, but only when tracing is switched on or the
 * single call forces it.
 */
#include "shell/program/Trace.h"

#include <cstdio>

namespace {
bool Enabled = false;
}

void SetTraceEnabled(bool On)
{
    Enabled = On;
}

bool TraceEnabled()
{
    return Enabled;
}

void Trace(const QString& What, const QString& Detail, bool Force)
{
    if (!Enabled && !Force)
        return;
    const QByteArray Line = (u"[shell] "_qs + What + u": "_qs + Detail).toUtf8();
    std::fprintf(stderr, "%s\n", Line.constData());
    std::fflush(stderr);
}
