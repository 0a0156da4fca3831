/*
 * Builds a background image from a stack of frames with plain per-pixel loops. MedianRows takes
 * each colour channel's median across the usable frames, and AverageRows takes their mean rounded
 * half to even. Both fill only destination rows y0 up to y1 (exclusive), so disjoint row ranges
 * write disjoint parts of DstScan0. A job with no usable frames leaves the destination untouched.
 */
#include "RastBGSKernel.h"

#include <algorithm>
#include <cstddef>

namespace bgs {

namespace {

// Only Gray8 has one channel: every other layout carries three colour bytes, and a fourth byte
// when the layout is 4 bytes wide.
int ChannelCount(TLayout aLayout) { return aLayout == TLayout::Gray8 ? 1 : 3; }

// A remainder exactly half the count rounds toward the even quotient: sum 5 over 2 frames gives 2,
// and sum 7 over 2 gives 4.
uint8_t RoundHalfEven(int64_t aSum, int64_t aCount)
{
    int64_t q = aSum / aCount;
    const int64_t twiceRemainder = 2 * (aSum % aCount);
    if (twiceRemainder > aCount || (twiceRemainder == aCount && (q & 1)))
        ++q;
    return static_cast<uint8_t>(q);
}

} // namespace

void MedianRows(const TBuildJob& aJob, int32_t y0, int32_t y1)
{
    const int32_t used = aJob.Used();
    if (used == 0)
        return;
    // The layout's numeric value serves as its bytes per pixel.
    const int bpp = static_cast<int>(aJob.Layout);
    const int channels = ChannelCount(aJob.Layout);
    // With an even count this picks the upper of the two middle values: 4 frames sorted as a, b,
    // c, d give c.
    const int32_t mid = used / 2;
    std::vector<uint8_t> values(used);
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* dst = aJob.DstScan0 + static_cast<std::ptrdiff_t>(y) * aJob.DstPitch;
        for (int32_t x = 0; x < aJob.Width; ++x) {
            for (int c = 0; c < channels; ++c) {
                for (int32_t i = 0; i < used; ++i)
                    values[i] = aJob.FrameScan0[i][static_cast<std::ptrdiff_t>(y) * aJob.FramePitch[i] + x * bpp + c];
                // nth_element only partitions around mid, which is cheaper than a full sort, and
                // it runs per channel, so one output pixel can mix channels from different frames.
                std::nth_element(values.begin(), values.begin() + mid, values.end());
                dst[x * bpp + c] = values[mid];
            }
            // The fourth byte is not a median: it is copied from frame index mid, whichever frame
            // that is.
            if (bpp == 4)
                dst[x * 4 + 3] = aJob.FrameScan0[mid][static_cast<std::ptrdiff_t>(y) * aJob.FramePitch[mid] + x * 4 + 3];
        }
    }
}

void AverageRows(const TBuildJob& aJob, int32_t y0, int32_t y1)
{
    const int32_t used = aJob.Used();
    if (used == 0)
        return;
    const int bpp = static_cast<int>(aJob.Layout);
    const int channels = ChannelCount(aJob.Layout);
    // These are 64-bit sums, one per pixel and channel, and they are cleared for each row.
    std::vector<int64_t> sums(static_cast<size_t>(aJob.Width) * channels);
    for (int32_t y = y0; y < y1; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int32_t i = 0; i < used; ++i) {
            const uint8_t* row = aJob.FrameScan0[i] + static_cast<std::ptrdiff_t>(y) * aJob.FramePitch[i];
            for (int32_t x = 0; x < aJob.Width; ++x)
                for (int c = 0; c < channels; ++c)
                    sums[static_cast<size_t>(x) * channels + c] += row[x * bpp + c];
        }
        uint8_t* dst = aJob.DstScan0 + static_cast<std::ptrdiff_t>(y) * aJob.DstPitch;
        for (int32_t x = 0; x < aJob.Width; ++x)
            for (int c = 0; c < channels; ++c)
                dst[x * bpp + c] = RoundHalfEven(sums[static_cast<size_t>(x) * channels + c], used);
    }
}

} // namespace bgs
