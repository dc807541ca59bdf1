/*
 * Keeps a reusable pixel block that only grows: Reserve reallocates when Size exceeds the
 * capacity, and Release frees it.
 */
#include "capture/RawPage.h"

#include <cstring>

uint8_t* TRawPage::Reserve(std::size_t Size, bool Keep)
{
    if (Size > FCapacity) {
        // Left uninitialised: the scanner fills it.
        std::unique_ptr<uint8_t[]> Larger(new uint8_t[Size]);
        // Keep carries the old bytes over.
        if (Keep && FCapacity)
            std::memcpy(Larger.get(), FData.get(), FCapacity);
        FData = std::move(Larger);
        FCapacity = Size;
    }
    return FData.get();
}

void TRawPage::Release()
{
    FData.reset();
    FCapacity = 0;
}
