#pragma once

#include "shell/update/Minisign.h"

#include <QList>
#include <QString>

// The keys an update's manifest must be signed with, and the channel this
// program was built for. Both are fixed in the build (cmake/ReleaseKeys.cmake):
// nothing a page or a setting can write reaches them, so neither can approve
// its own update.
namespace ReleaseTrust
{
QList<TMinisignKey> Keys();
// "official" or "beta".
QString Channel();
}
