#pragma once

#include <QString>
#include <QtGlobal>

// The four numbers of the program's version, most significant first
// (0.1.0.207: major 0, minor 1, release 0, build 207).
class TAppVersionInfo {
public:
    // This program's version, compiled in from the build.
    TAppVersionInfo();
    TAppVersionInfo(quint16 Major, quint16 Minor, quint16 Release, quint16 Build);

    quint16 Major() const { return FMajor; }
    quint16 Minor() const { return FMinor; }
    quint16 Release() const { return FRelease; }
    quint16 Build() const { return FBuild; }
    // "0.1.0.207"
    QString Text() const;

private:
    quint16 FMajor = 0;
    quint16 FMinor = 0;
    quint16 FRelease = 0;
    quint16 FBuild = 0;
};
