#pragma once

#include "capture/scan/RawPage.h"

#include <QByteArray>

// The page as a baseline JPEG file (libjpeg-turbo) at Quality (1..100),
// gray or colour as the page is, with the page's resolution in its header.
// Raises Exception when the page is empty or the encoder fails.
QByteArray EncodeJpeg(const TRawPage& Page, int Quality);
