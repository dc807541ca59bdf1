/*
 * Allocates and maps large buffers and hints the kernel to back their aligned 2 MiB spans with
 * huge pages. It also pins glibc's large-block thresholds.
 */
#include "capture/scan/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>

namespace
{
constexpr std::uintptr_t HugePage = 2u << 20;
}

void AdviseHugePages(void* Data, std::size_t Size)
{
#ifdef MADV_HUGEPAGE
    const auto Start = reinterpret_cast<std::uintptr_t>(Data);
    // First rounds up and End rounds down, so Start at 1 MiB with Size 5 MiB advises the span from
    // 2 MiB to 6 MiB.
    const std::uintptr_t First = (Start + HugePage - 1) / HugePage * HugePage;
    const std::uintptr_t End = (Start + Size) / HugePage * HugePage;
    if (End > First)
        madvise(reinterpret_cast<void*>(First), End - First, MADV_HUGEPAGE);
#else
    (void)Data;
    (void)Size;
#endif
}

void* AllocateLarge(std::size_t Size)
{
    // Below one huge page no span could be advised, so a plain block is enough.
    if (Size < HugePage)
        return std::malloc(Size);
    // Starting on a huge page, only the tail is left in small pages.
    void* Data = nullptr;
    if (posix_memalign(&Data, HugePage, Size) != 0)
        return nullptr;
    AdviseHugePages(Data, Size);
    return Data;
}

void* MapLarge(std::size_t Size)
{
    void* Data = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Data == MAP_FAILED)
        return nullptr;
    AdviseHugePages(Data, Size);
    return Data;
}

void UnmapLarge(void* Data, std::size_t Size)
{
    if (Data)
        munmap(Data, Size);
}

void PinLargeBlockThresholds()
{
    constexpr int StartThreshold = 128 * 1024;
    // Setting these through mallopt stops glibc from raising them on its own.
    mallopt(M_MMAP_THRESHOLD, StartThreshold);
    mallopt(M_TRIM_THRESHOLD, StartThreshold);
}
