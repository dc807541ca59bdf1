#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One scanned page as 8-bit samples, rows packed one after the other
// (Width * Channels bytes each): gray (1 channel) or RGB (3). The storage is
// kept between pages, so a scan of many pages allocates it once.
class TRawPage {
public:
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    int Resolution = 0;   // dots per inch; 0 when unknown

    std::size_t RowBytes() const { return static_cast<std::size_t>(Width) * Channels; }
    std::size_t Bytes() const { return RowBytes() * Height; }
    uint8_t* Row(int Y) { return FData.get() + RowBytes() * Y; }
    const uint8_t* Row(int Y) const { return FData.get() + RowBytes() * Y; }
    uint8_t* Data() { return FData.get(); }
    std::size_t Capacity() const { return FCapacity; }

    // At least Size bytes of storage, left as it is (the scanner fills it);
    // the content is kept only when Keep is set (growing a page of unknown
    // length). Raises std::bad_alloc when there is no memory for it.
    uint8_t* Reserve(std::size_t Size, bool Keep = false);
    // Gives the storage back.
    void Release();

private:
    struct TFree {
        void operator()(uint8_t* Data) const;
    };
    std::unique_ptr<uint8_t, TFree> FData;
    std::size_t FCapacity = 0;
};
