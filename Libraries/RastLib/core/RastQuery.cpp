/*
 * Answers size and pixel-equality questions; BytesPerScanline rounds with a bit mask, so Alignment
 * must be a power of two.
 */
#include "RastQuery.h"

TRastQueryer* RastQueryer = nullptr;

TRastQueryer::TRastQueryer() { RegisterUnitFileName(QStringLiteral("TRastQueryer")); }

int32_t TRastQueryer::BytesPerScanline(int32_t PixelsPerScanline, int32_t BitsPerPixel, int32_t Alignment) const
{
    // 10 pixels at 24 bits is 240 bits, rounded up to 256 with alignment 32, which gives 32 bytes.
    const int32_t bits = (PixelsPerScanline * BitsPerPixel + Alignment - 1) & ~(Alignment - 1);
    return bits / 8;
}

bool TRastQueryer::IsEmpty(const TBitmap* aBmp) const
{
    return !aBmp || (aBmp->Width() <= 0 && aBmp->Height() <= 0);
}

uint8_t TRastQueryer::GetPixelFormatBytes(TPixelFormat aPxlFmt) const
{
    // The storage table answers exactly the sizes the raster core expects.
    return static_cast<uint8_t>(BitmapStorageBytes(aPxlFmt));
}

bool TRastQueryer::IsEqual_TBGR24(const TBGR24& a, const TBGR24& b) const
{
    return a.B == b.B && a.G == b.G && a.R == b.R;
}

bool TRastQueryer::IsEqual_TBGR24_32(const TBGR24& aBGR24, int32_t bBGR32) const
{
    const auto v = static_cast<uint32_t>(bBGR32);
    // The low byte is blue, then green, then red: 0x00112233 matches B 0x33, G 0x22 and R 0x11,
    // and the top byte is ignored.
    return aBGR24.B == (v & 0xFF) && aBGR24.G == ((v >> 8) & 0xFF) && aBGR24.R == ((v >> 16) & 0xFF);
}
