#pragma once
// Size and equality queries on bitmaps and pixels.
#include "Manager.h"
#include "RastTypes.h"

class TRastQueryer;
class TAbstractRastQueryer : public TManager<TRastQueryer> {};

class TRastQueryer : public TAbstractRastQueryer {
public:
    TRastQueryer();
    // Row size in bytes: bits rounded up to aAlignment bits, then divided by 8.
    int32_t BytesPerScanline(int32_t PixelsPerScanline, int32_t BitsPerPixel, int32_t Alignment) const;
    // Absent, or both width and height 0 or less.
    bool IsEmpty(const TBitmap* aBmp) const;
    uint8_t GetPixelFormatBytes(TPixelFormat aPxlFmt) const;
    bool IsEqual_TBGR24(const TBGR24& a, const TBGR24& b) const;
    bool IsEqual_TBGR24_32(const TBGR24& aBGR24, int32_t bBGR32) const;
};

extern TRastQueryer* RastQueryer;
