// Orientation: one tiled walk over the upright picture, the source stepped per orientation.
#include "PhotoOrient.h"

#include "Bitmap.h"

#include <algorithm>
#include <cstring>

namespace {

// 32 x 32 pixels of source and target stay in the first-level cache while a tile turns.
constexpr int32_t kTile = 32;

struct TWalk {
    int32_t X0, Y0;    // source pixel giving the upright picture's top-left
    int64_t Dx, Dy;    // source bytes per step right and down in the upright picture
    bool Swap;         // width and height trade places
};

TWalk WalkOf(int aOrientation, int32_t aWidth, int32_t aHeight, int32_t aPitch)
{
    const int32_t r = aWidth - 1, b = aHeight - 1;
    switch (aOrientation) {
    case 2: return {r, 0, -4, aPitch, false};       // mirrored left to right
    case 3: return {r, b, -4, -aPitch, false};      // turned half round
    case 4: return {0, b, 4, -aPitch, false};       // mirrored top to bottom
    case 5: return {0, 0, aPitch, 4, true};         // mirrored along the main diagonal
    case 6: return {0, b, -aPitch, 4, true};        // to be turned a quarter clockwise
    case 7: return {r, b, -aPitch, -4, true};       // mirrored along the other diagonal
    case 8: return {r, 0, aPitch, -4, true};        // to be turned a quarter anticlockwise
    default: return {0, 0, 4, aPitch, false};
    }
}

} // namespace

namespace PhotoOrient {

void Apply(const TBitmap& aStored, int aOrientation, TBitmap& aUpright)
{
    if (aStored.IsEmpty() || BitmapStorageBytes(aStored.PixelFormat()) != 4) {
        aUpright.Assign(&aStored);
        return;
    }
    const TWalk walk = WalkOf(aOrientation, aStored.Width(), aStored.Height(), aStored.Pitch());
    const int32_t width = walk.Swap ? aStored.Height() : aStored.Width();
    const int32_t height = walk.Swap ? aStored.Width() : aStored.Height();
    aUpright.SetSizeForOverwrite(width, height, aStored.PixelFormat());
    const uint8_t* origin = aStored.ScanLine(walk.Y0) + 4 * static_cast<ptrdiff_t>(walk.X0);
    for (int32_t ty = 0; ty < height; ty += kTile)
        for (int32_t tx = 0; tx < width; tx += kTile) {
            const int32_t xEnd = std::min(width, tx + kTile), yEnd = std::min(height, ty + kTile);
            for (int32_t y = ty; y < yEnd; ++y) {
                const uint8_t* src = origin + y * walk.Dy + tx * walk.Dx;
                uint8_t* dst = aUpright.ScanLine(y) + 4 * static_cast<ptrdiff_t>(tx);
                for (int32_t x = tx; x < xEnd; ++x, src += walk.Dx, dst += 4)
                    std::memcpy(dst, src, 4);
            }
        }
}

} // namespace PhotoOrient
