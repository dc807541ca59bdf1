#pragma once

#include <QString>
#include <QStringList>

// Starts File as the desktop would open it: a file the user may execute runs
// as a program with Parameters in Folder (empty: the current folder); any
// other file opens in the desktop's program for its kind. With Wait, returns
// only after the started program has ended (an opened document is not
// waited for). Returns whether it started.
bool RunFile(
    const QString& File, const QStringList& Parameters = {}, const QString& Folder = {}, bool Wait = false);
