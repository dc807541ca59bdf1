#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSize>

// One page of an acquisition as it reaches the main thread: already a JPEG
// file, so the page's pixels never leave the acquisition thread.
struct TScannedPage {
    QByteArray Jpeg;
    QSize Pixels;
};

Q_DECLARE_METATYPE(TScannedPage)
