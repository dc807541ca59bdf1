/*
 * Builds the accepted release keys and the channel from macros fixed at build time. A key string
 * that fails to parse is silently skipped.
 */
#include "shell/update/ReleaseTrust.h"

#include "ReleaseKeys.h"

#include <initializer_list>

namespace ReleaseTrust
{
QList<TMinisignKey> Keys()
{
    QList<TMinisignKey> Result;
    for (const char* Text : std::initializer_list<const char*> { KALVETOR_RELEASE_KEYS }) {
        // Checked when the build is configured: every one parses.
        if (const std::optional<TMinisignKey> Key = ParseMinisignKey(Text))
            Result.append(*Key);
    }
    return Result;
}

QString Channel()
{
    return QString::fromLatin1(KALVETOR_RELEASE_CHANNEL);
}
}
