#pragma once

#include <QByteArray>
#include <optional>

// What a PDF needs to know of a JPEG file before it stores the file as it
// is: the frame's size and colour components, read from the frame header.
struct TJpegHeader {
    int Width = 0;
    int Height = 0;
    int Components = 0;   // 1 gray, 3 colour, 4 CMYK

    // The header of Jpeg; none for data that is not a JPEG file with 8-bit
    // samples and a frame of known size.
    static std::optional<TJpegHeader> Read(const QByteArray& Jpeg);
};
