// The common cover of aligned frames: per reference row, the columns every frame covers, then
// the largest rectangle under those intervals.
#include "AlignCrop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A sample may sit this far outside the outermost pixel centre: its weight on the outside is
// far below one level.
constexpr double kEdgeTolerance = 1e-3;

struct TSpan {
    double Lo, Hi;
};

// Narrows aSpan to the x where a * x + b >= 0.
void KeepNonNegative(double a, double b, TSpan& aSpan)
{
    if (std::abs(a) < 1e-12) {
        if (b < 0)
            aSpan = {1, 0};
        return;
    }
    const double x = -b / a;
    if (a > 0)
        aSpan.Lo = std::max(aSpan.Lo, x);
    else
        aSpan.Hi = std::min(aSpan.Hi, x);
}

} // namespace

TAlignRect CommonCover(const std::vector<TCoveringFrame>& aFrames, int32_t aRefWidth, int32_t aRefHeight)
{
    if (aRefWidth <= 0 || aRefHeight <= 0)
        return {};
    // Covered columns of every row, as whole pixels [Left, Right].
    std::vector<int32_t> left(aRefHeight), right(aRefHeight);
    for (int32_t y = 0; y < aRefHeight; ++y) {
        TSpan span{0, double(aRefWidth - 1)};
        for (const TCoveringFrame& f : aFrames) {
            const THomography& m = f.Transform;
            // With the denominator d = g x + h y + i positive over the reference (the motion
            // check makes sure), 0 <= u <= W-1 is linear in x: u d >= 0 and (W-1) d - u d >= 0.
            const double u0 = m[1] * y + m[2], v0 = m[4] * y + m[5], d0 = m[7] * y + m[8];
            const double uMax = f.Width - 1 + kEdgeTolerance, vMax = f.Height - 1 + kEdgeTolerance;
            KeepNonNegative(m[0] + kEdgeTolerance * m[6], u0 + kEdgeTolerance * d0, span);
            KeepNonNegative(uMax * m[6] - m[0], uMax * d0 - u0, span);
            KeepNonNegative(m[3] + kEdgeTolerance * m[6], v0 + kEdgeTolerance * d0, span);
            KeepNonNegative(vMax * m[6] - m[3], vMax * d0 - v0, span);
        }
        left[y] = span.Lo <= span.Hi ? int32_t(std::ceil(span.Lo)) : 1;
        right[y] = span.Lo <= span.Hi ? int32_t(std::floor(span.Hi)) : 0;
    }
    // Every band of rows [y0, y1]: its width is what all its rows share.
    TAlignRect best;
    for (int32_t y0 = 0; y0 < aRefHeight; ++y0) {
        int32_t l = std::numeric_limits<int32_t>::min(), r = std::numeric_limits<int32_t>::max();
        for (int32_t y1 = y0; y1 < aRefHeight; ++y1) {
            l = std::max(l, left[y1]);
            r = std::min(r, right[y1]);
            if (r < l)
                break;
            const TAlignRect candidate{l, y0, r - l + 1, y1 - y0 + 1};
            if (candidate.Area() > best.Area())
                best = candidate;
        }
    }
    return best;
}
