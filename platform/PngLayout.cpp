// The layout and chunk rules the fast PNG readers share: only files libspng decodes to the same pixels.
#include "PngLayout.h"

#include <initializer_list>

namespace PngLayout {

namespace {

constexpr uint32_t kMostAncillaryBytes = uint32_t(256) << 10;

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

bool ReadImageHeader(const uint8_t* aHead, TImageHeader& aHeader)
{
    if (std::memcmp(aHead, kSignature, 8) != 0 || Big32(aHead + 8) != 13 || !IsType(aHead + 12, "IHDR"))
        return false;
    aHeader.Width = Big32(aHead + 16);
    aHeader.Height = Big32(aHead + 20);
    const uint8_t depth = aHead[24], colorType = aHead[25];
    if (aHeader.Width == 0 || aHeader.Width > kMostChunkBytes || aHeader.Height == 0
        || aHeader.Height > kMostChunkBytes || depth != 8 || (colorType != 2 && colorType != 6) || aHead[26] != 0
        || aHead[27] != 0 || aHead[28] != 0)
        return false;
    aHeader.Channels = colorType == 2 ? 3 : 4;
    // libspng declines rows of 4 GiB or more (filter byte included) before the size check.
    return uint64_t(aHeader.Width) * uint64_t(aHeader.Channels) + 1 <= UINT32_MAX;
}

// The transparency chunk changes the pixels; compressed text, profile, palette-suggestion and
// Exif chunks are inflated or stored under limits of their own, so they go to the full reader.
bool IsHarmlessAncillary(const uint8_t* aType, uint32_t aLength)
{
    if (!IsLetter(aType[0]) || !IsLetter(aType[1]) || !IsLetter(aType[2]) || !IsLetter(aType[3]))
        return false;
    if ((aType[0] & 0x20) == 0 || aLength > kMostAncillaryBytes)
        return false;
    for (const char* declined : {"tRNS", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf"})
        if (IsType(aType, declined))
            return false;
    return true;
}

// Deflate, window up to 32 KiB, check bits right, no preset dictionary.
bool PlainZlibHeader(const uint8_t* aData, size_t aSize)
{
    if (aSize < 2)
        return false;
    const unsigned cmf = aData[0], flg = aData[1];
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf << 8 | flg) % 31 == 0 && (flg & 0x20) == 0;
}

} // namespace PngLayout
