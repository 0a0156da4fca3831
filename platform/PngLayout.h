#pragma once
// What the fast PNG readers (whole file, or rows streamed) check of a file's layout and chunks.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace PngLayout {

inline constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
inline constexpr size_t kHeadBytes = 33; // the signature and the whole IHDR chunk
inline constexpr uint32_t kMostChunkBytes = 0x7FFFFFFF;
// Ancillary chunks are skipped only while small and few: libspng keeps text chunks, and
// refuses the whole file past its cache limit (64 MiB here, far above 64 x 256 KiB).
inline constexpr int kMostAncillaryChunks = 64;
// Room after a filtered row for the unfilter kernels' whole-vector reads.
inline constexpr size_t kReadPadding = 16;

inline uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline bool IsType(const uint8_t* aType, const char* aName) { return std::memcmp(aType, aName, 4) == 0; }

struct TImageHeader {
    uint32_t Width = 0;
    uint32_t Height = 0;
    int Channels = 0;
    size_t RowBytes() const { return size_t(Width) * size_t(Channels); }
    size_t FilteredBytes() const { return (RowBytes() + 1) * Height; }
};

// The signature and IHDR of the layouts the fast readers take (8-bit RGB or RGBA, not
// interlaced); the CRC is checked apart.
bool ReadImageHeader(const uint8_t* aHead, TImageHeader& aHeader);

// An ancillary chunk the full reader skips or keeps aside without changing the pixels or
// failing whatever it holds.
bool IsHarmlessAncillary(const uint8_t* aType, uint32_t aLength);

// A zlib header libspng's inflater (zlib, 32 KiB window) takes.
bool PlainZlibHeader(const uint8_t* aData, size_t aSize);

// Files much larger than their pixels are left to the full reader, which streams them.
inline bool TooLargeForPixels(size_t aFileBytes, const TImageHeader& aHeader)
{
    const size_t filtered = aHeader.FilteredBytes();
    return aFileBytes > filtered + filtered / 8 + (size_t(1) << 20);
}

} // namespace PngLayout
