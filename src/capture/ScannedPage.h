#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSize>

// One page of an acquisition as it reaches the main thread: already a JPEG
// file, so the page's pixels never leave the acquisition thread.
struct TScannedPage {
    int Number = 0;   // 1 for the first page of the acquisition
    QByteArray Jpeg;
    QSize Pixels;
    int Resolution = 0;
};

Q_DECLARE_METATYPE(TScannedPage)
