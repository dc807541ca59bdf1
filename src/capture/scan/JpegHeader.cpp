/*
 * Walks the marker segments of a JPEG file, starting after its start-of-image marker, until it
 * reaches the first start-of-frame segment, and reads the frame's sample precision, size and
 * component count from it. Broken segments give none, as do a scan or end marker before any frame
 * and any frame other than 8-bit samples with 1, 3 or 4 components.
 */
#include "capture/scan/JpegHeader.h"

std::optional<TJpegHeader> TJpegHeader::Read(const QByteArray& Jpeg)
{
    const auto* Data = reinterpret_cast<const unsigned char*>(Jpeg.constData());
    const qsizetype Size = Jpeg.size();
    if (Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8)
        return std::nullopt;
    qsizetype At = 2;
    // At + 4 <= Size keeps the marker byte, its code and both length bytes inside the data.
    while (At + 4 <= Size) {
        if (Data[At] != 0xFF)
            return std::nullopt;
        const unsigned char Marker = Data[At + 1];
        // Skipping one byte lets the next 0xFF be read as the start of the marker.
        if (Marker == 0xFF) {   // fill byte
            ++At;
            continue;
        }
        // The big-endian length counts its own two bytes but not the marker, so the next segment
        // starts at At + 2 + Length; for example, FF E0 00 10 moves At on by 18.
        const int Length = (Data[At + 2] << 8) | Data[At + 3];
        if (Length < 2 || At + 2 + Length > Size)
            return std::nullopt;
        // A start-of-frame marker: C0..CF without DHT (C4), JPG (C8), DAC (CC).
        if (Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC) {
            if (Length < 8)
                return std::nullopt;
            // The frame holds precision, then height and width as big-endian pairs, then the
            // component count: 6 bytes, which Length >= 8 guarantees.
            const unsigned char* Frame = Data + At + 4;
            TJpegHeader Header;
            Header.Height = (Frame[1] << 8) | Frame[2];
            Header.Width = (Frame[3] << 8) | Frame[4];
            Header.Components = Frame[5];
            if (Frame[0] != 8 || Header.Width == 0 || Header.Height == 0
                || (Header.Components != 1 && Header.Components != 3 && Header.Components != 4))
                return std::nullopt;
            return Header;
        }
        if (Marker == 0xDA || Marker == 0xD9)   // scan data or end before any frame
            return std::nullopt;
        At += 2 + Length;
    }
    return std::nullopt;
}
