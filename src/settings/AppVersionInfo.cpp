/*
 * Builds the version from the four compile-time numbers and formats it as dotted text; the static
 * asserts stop the build when a number would not fit a quint16 field, so no part is silently cut.
 */
#include "settings/AppVersionInfo.h"

// KALVETOR_VERSION_* come from the project version in the build files.
static_assert(KALVETOR_VERSION_MAJOR >= 0 && KALVETOR_VERSION_MAJOR <= 0xFFFF);
static_assert(KALVETOR_VERSION_MINOR >= 0 && KALVETOR_VERSION_MINOR <= 0xFFFF);
static_assert(KALVETOR_VERSION_RELEASE >= 0 && KALVETOR_VERSION_RELEASE <= 0xFFFF);
static_assert(KALVETOR_VERSION_BUILD >= 0 && KALVETOR_VERSION_BUILD <= 0xFFFF);

TAppVersionInfo::TAppVersionInfo()
    : TAppVersionInfo(KALVETOR_VERSION_MAJOR, KALVETOR_VERSION_MINOR, KALVETOR_VERSION_RELEASE,
                      KALVETOR_VERSION_BUILD)
{
}

TAppVersionInfo::TAppVersionInfo(quint16 Major, quint16 Minor, quint16 Release, quint16 Build)
    : FMajor(Major), FMinor(Minor), FRelease(Release), FBuild(Build)
{
}

QString TAppVersionInfo::Text() const
{
    // Each arg fills the lowest-numbered placeholder still left, so the chained calls place the
    // four parts in order.
    return QStringLiteral("%1.%2.%3.%4").arg(FMajor).arg(FMinor).arg(FRelease).arg(FBuild);
}
