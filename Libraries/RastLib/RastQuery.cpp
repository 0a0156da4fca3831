/*
 * Answers questions about pixel formats, scanline sizes and colour equality for the raster library
 * through one global instance.
 */
#include "RastQuery.h"

// This stays null until InitializeRastModules creates the instance, and it is null again after
// FinalizeRastModules.
TRastQueryer* RastQueryer = nullptr;

TRastQueryer::TRastQueryer() { RegisterUnitFileName(QStringLiteral("TRastQueryer")); }

int32_t TRastQueryer::BytesPerScanline(int32_t PixelsPerScanline, int32_t BitsPerPixel, int32_t Alignment) const
{
    // The alignment is counted in bits and must be a power of two for the mask to round up. For
    // example, 10 pixels at 24 bits make 240 bits, and with an alignment of 32 that becomes 256
    // bits, which is 32 bytes.
    const int32_t bits = (PixelsPerScanline * BitsPerPixel + Alignment - 1) & ~(Alignment - 1);
    return bits / 8;
}

bool TRastQueryer::IsEmpty(const TBitmap* aBmp) const
{
    return !aBmp || (aBmp->Width() <= 0 && aBmp->Height() <= 0);
}

// Returns bytes per pixel, or 0 for any format not listed, so callers can test for 0.
uint8_t TRastQueryer::GetPixelFormatBytes(TPixelFormat aPxlFmt) const
{
    switch (aPxlFmt) {
    case TPixelFormat::A:
        return 1;
    case TPixelFormat::BGR_565:
    case TPixelFormat::BGRA4:
    case TPixelFormat::BGR5_A1:
    case TPixelFormat::LA:
    case TPixelFormat::L16:
    case TPixelFormat::R16F:
        return 2;
    case TPixelFormat::RGB:
    case TPixelFormat::BGR:
        return 3;
    case TPixelFormat::RGBA:
    case TPixelFormat::BGRA:
    case TPixelFormat::BGR10_A2:
    case TPixelFormat::RGB10_A2:
    case TPixelFormat::RG16F:
    case TPixelFormat::R32F:
        return 4;
    case TPixelFormat::RGBA16:
    case TPixelFormat::RGBA16F:
    case TPixelFormat::RG32F:
    case TPixelFormat::L:
        return 8;
    case TPixelFormat::RGBA32F:
        return 16;
    default:
        return 0; // None, and the formats no bitmap of the raster core carries
    }
}

bool TRastQueryer::IsEqual_TBGR24(const TBGR24& a, const TBGR24& b) const
{
    return a.B == b.B && a.G == b.G && a.R == b.R;
}

bool TRastQueryer::IsEqual_TBGR24_32(const TBGR24& aBGR24, int32_t bBGR32) const
{
    // B sits in the low byte, G in bits 8..15 and R in bits 16..23, and the top byte is ignored.
    // For example, 0x00FF8040 matches B 0x40, G 0x80, R 0xFF.
    const auto v = static_cast<uint32_t>(bBGR32);
    return aBGR24.B == (v & 0xFF) && aBGR24.G == ((v >> 8) & 0xFF) && aBGR24.R == ((v >> 16) & 0xFF);
}
