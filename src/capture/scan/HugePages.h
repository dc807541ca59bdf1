#pragma once

#include <cstddef>

// Large buffers that are written once from start to end (a scanned page, a
// large JPEG file, an image kept in the PDF, a file read back) are faster in 2 MiB
// pages: the first write costs a few page faults instead of thousands, which
// on a virtual machine is much of the time such a buffer takes.
//
// Marks the whole 2 MiB pages inside Data..Data+Size for huge pages before
// they are first written; the edges stay in small pages, so the buffer takes
// no more memory than its size. Only a hint: without huge pages nothing
// changes.
void AdviseHugePages(void* Data, std::size_t Size);

// Size bytes, from a huge page on and marked as above when they are at
// least one huge page; freed with std::free. Null when there is no memory.
void* AllocateLarge(std::size_t Size);

// Size bytes mapped from the system on their own, marked as above, and given
// back to the system at once by UnmapLarge (a freed heap block may stay with
// the process). Null when there is no memory.
void* MapLarge(std::size_t Size);
void UnmapLarge(void* Data, std::size_t Size);

// Pins glibc's thresholds for large blocks at their start values (128 KiB):
// by default they rise after the first large block is freed (to 32 MiB at
// most), after which the freed buffers of a scan and of a scanner backend's
// reader threads stay with the process; pinned, a large block is mapped on
// its own and given back when freed, and a heap's free top is trimmed.
// Process-wide; called once at the program's start.
void PinLargeBlockThresholds();
