#pragma once
// Small bitmaps with recognisable pixels for the painter tests.
#include "RastTypes.h"

#include <cstring>

namespace PaintSupport {

// Pixel (x, y) carries its own index y * width + x in blue, green, red; alpha 0xA5.
inline void FillWithIndices(TBitmap& bmp)
{
    const int bpp = BitmapStorageBytes(bmp.PixelFormat());
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            const uint32_t v = uint32_t(y * bmp.Width() + x) | 0xA5000000u;
            std::memcpy(bmp.ScanLine(y) + x * bpp, &v, bpp);
        }
}

inline uint32_t PixelAt(const TBitmap& bmp, int x, int y)
{
    const int bpp = BitmapStorageBytes(bmp.PixelFormat());
    uint32_t v = 0;
    std::memcpy(&v, bmp.ScanLine(y) + x * bpp, bpp);
    return v;
}

inline void SetPixel(TBitmap& bmp, int x, int y, uint32_t v)
{
    std::memcpy(bmp.ScanLine(y) + x * BitmapStorageBytes(bmp.PixelFormat()), &v,
                BitmapStorageBytes(bmp.PixelFormat()));
}

// Index a pixel was filled with, or -1 for the given background.
inline int64_t IndexAt(const TBitmap& bmp, int x, int y, uint32_t background)
{
    const uint32_t v = PixelAt(bmp, x, y);
    return v == background ? -1 : int64_t(v & 0xFFFFFF);
}

} // namespace PaintSupport
