#include "capture/scan/SanePageReader.h"

#include "core/Exception.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// The most asked of one read; backends hand out less as it arrives.
constexpr std::size_t ReadChunk = 1 << 20;
// A page of unknown length starts with this much storage and doubles.
constexpr std::size_t UnknownLengthStart = 4 << 20;

uint8_t Sample(const uint8_t* Row, int Index, int Depth)
{
    if (Depth == 8)
        return Row[Index];
    if (Depth == 16) {
        // Host byte order; the upper byte is the 8-bit value.
        uint16_t Value;
        std::memcpy(&Value, Row + 2 * Index, 2);
        return static_cast<uint8_t>(Value >> 8);
    }
    return (Row[Index / 8] >> (7 - Index % 8)) & 1 ? 255 : 0;
}

bool IsPlane(SANE_Frame Format)
{
    return Format == SANE_FRAME_RED || Format == SANE_FRAME_GREEN || Format == SANE_FRAME_BLUE;
}
}

TSanePageReader::TResult TSanePageReader::Read(TRawPage& Page, const TProgress& Progress)
{
    for (bool First = true;; First = false) {
        if (FCancelled)
            return TResult::Cancelled;
        SANE_Status Status = FLibrary.Start(FHandle);
        if (Status == SANE_STATUS_NO_DOCS && First)
            return TResult::NoMorePages;
        if (Status == SANE_STATUS_CANCELLED)
            return TResult::Cancelled;
        if (Status != SANE_STATUS_GOOD)
            throw Exception(FLibrary.StatusText(Status));

        SANE_Parameters P{};
        Status = FLibrary.GetParameters(FHandle, &P);
        if (Status != SANE_STATUS_GOOD)
            throw Exception(FLibrary.StatusText(Status));
        const bool Plane = IsPlane(P.format);
        const int Channels = P.format == SANE_FRAME_GRAY ? 1 : 3;
        const bool KnownFormat = P.format == SANE_FRAME_GRAY || P.format == SANE_FRAME_RGB || Plane;
        if (!KnownFormat || (P.depth != 1 && P.depth != 8 && P.depth != 16) || P.pixels_per_line <= 0
            || P.bytes_per_line <= 0
            || static_cast<long long>(P.bytes_per_line) * 8 < static_cast<long long>(P.pixels_per_line)
                       * (Plane ? 1 : Channels) * P.depth)
            throw Exception(u"Skaner przesyła obraz w formacie, którego program nie obsługuje."_qs);

        // 8 and 16 bits of a whole page go straight into the page.
        const bool Direct = !Plane && P.depth != 1;
        TRawPage& Target = Direct ? Page : FScratch;
        const std::size_t Line = P.bytes_per_line;
        const std::size_t Expected = P.lines > 0 ? Line * P.lines : 0;
        Target.Reserve(Expected ? Expected : std::max(Target.Capacity(), UnknownLengthStart));

        std::size_t Filled = 0;
        uint8_t Sink[4096];
        for (;;) {
            uint8_t* Into = Sink;
            std::size_t Room = sizeof Sink;
            // A backend that sends more than it announced is read to its end
            // and the excess dropped.
            if (!Expected || Filled < Expected) {
                if (!Expected && Filled == Target.Capacity())
                    Target.Reserve(2 * Target.Capacity(), true);
                Into = Target.Data() + Filled;
                Room = std::min((Expected ? Expected : Target.Capacity()) - Filled, ReadChunk);
            }
            SANE_Int Got = 0;
            Status = FLibrary.Read(FHandle, Into, static_cast<SANE_Int>(Room), &Got);
            if (Status != SANE_STATUS_GOOD)
                break;
            if (Into != Sink) {
                Filled += static_cast<std::size_t>(Got);
                if (Progress)
                    Progress(Filled, Expected);
            }
            // Seen between reads: the caller ends the scan from this
            // thread, once the backend is sending.
            if (FCancelled)
                return TResult::Cancelled;
        }
        if (Status == SANE_STATUS_CANCELLED || FCancelled)
            return TResult::Cancelled;
        if (Status != SANE_STATUS_EOF)
            throw Exception(FLibrary.StatusText(Status));

        // A frame that ended early gives the rows that arrived.
        const int Rows = static_cast<int>(Filled / Line);
        const int Width = P.pixels_per_line;
        if (Plane) {
            if (First) {
                Page.Width = Width;
                Page.Height = Rows;
                Page.Channels = 3;
                std::memset(Page.Reserve(Page.Bytes()), 0xFF, Page.Bytes());
            }
            const int Channel = P.format - SANE_FRAME_RED;
            const int Width3 = std::min(Width, Page.Width);
            for (int Y = 0; Y < std::min(Rows, Page.Height); ++Y) {
                const uint8_t* Source = FScratch.Data() + Line * Y;
                uint8_t* Into = Page.Row(Y) + Channel;
                for (int X = 0; X < Width3; ++X)
                    Into[3 * X] = Sample(Source, X, P.depth);
            }
        } else {
            Page.Width = Width;
            Page.Height = Rows;
            Page.Channels = Channels;
            const int Samples = Width * Channels;
            if (P.depth == 1) {
                uint8_t* Pixels = Page.Reserve(Page.Bytes());
                for (int Y = 0; Y < Rows; ++Y) {
                    const uint8_t* Source = FScratch.Data() + Line * Y;
                    uint8_t* Into = Pixels + Page.RowBytes() * Y;
                    // A set bit of a gray frame is black; of a colour one, full intensity.
                    for (int I = 0; I < Samples; ++I)
                        Into[I] = Channels == 1 ? 255 - Sample(Source, I, 1) : Sample(Source, I, 1);
                }
            } else if (P.depth == 16 || Line != Page.RowBytes()) {
                // Narrowed and packed in place: each row lands at or before
                // where it was read from.
                uint8_t* Pixels = Page.Data();
                for (int Y = 0; Y < Rows; ++Y) {
                    const uint8_t* Source = Pixels + Line * Y;
                    uint8_t* Into = Pixels + Page.RowBytes() * Y;
                    if (P.depth == 8)
                        std::memmove(Into, Source, Page.RowBytes());
                    else
                        for (int I = 0; I < Samples; ++I)
                            Into[I] = Sample(Source, I, 16);
                }
            }
        }
        if (P.last_frame || !Plane)
            return TResult::Page;
    }
}
