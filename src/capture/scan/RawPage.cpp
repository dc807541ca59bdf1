/*
 * Storage for a page comes from AllocateLarge and goes back through std::free in the TFree
 * deleter. It only grows: a request no larger than the current capacity reuses the storage as it
 * is.
 */
#include "capture/scan/RawPage.h"

#include "capture/scan/HugePages.h"

#include <cstdlib>
#include <cstring>
#include <new>

void TRawPage::TFree::operator()(uint8_t* Data) const
{
    std::free(Data);
}

uint8_t* TRawPage::Reserve(std::size_t Size, bool Keep)
{
    if (Size > FCapacity) {
        std::unique_ptr<uint8_t, TFree> Larger(static_cast<uint8_t*>(AllocateLarge(Size)));
        if (!Larger)
            throw std::bad_alloc();
        // The whole old capacity is copied, not only the bytes the caller has filled.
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
