#pragma once

#include "capture/scan/RawPage.h"
#include "capture/scan/SaneLibrary.h"

#include <atomic>
#include <functional>

// Reads pages from an opened scanner into 8-bit pages: gray or RGB frames of
// 1, 8 or 16 bits per sample, and colour sent as three separate frames.
// Frames of 8 and 16 bits are read straight into the page's storage and
// narrowed there, so a page costs no second copy.
class TSanePageReader {
public:
    enum class TResult { Page, NoMorePages, Cancelled };
    // Bytes of the current frame read so far, and the frame's size (0 when
    // the scanner does not know its length in advance).
    using TProgress = std::function<void(std::size_t Read, std::size_t Expected)>;

    // Cancelled is set by whoever cancels the scan from another thread; the
    // read stops at the next piece of data, and the caller then ends the
    // scan with the library's cancel.
    TSanePageReader(const TSaneLibrary& Library, SANE_Handle Handle, const std::atomic<bool>& Cancelled)
        : FLibrary(Library), FHandle(Handle), FCancelled(Cancelled)
    {
    }

    // Starts the next page and reads all its frames into Page. NoMorePages
    // when the feeder is empty; Cancelled after a cancel. Raises Exception
    // with the user's message on a device error or an image kind it cannot
    // take.
    TResult Read(TRawPage& Page, const TProgress& Progress);

private:
    const TSaneLibrary& FLibrary;
    SANE_Handle FHandle;
    const std::atomic<bool>& FCancelled;
    // Frames that are not 8 or 16 bits of a whole page land here first.
    TRawPage FScratch;
};
