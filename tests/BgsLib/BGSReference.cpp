/*
 * Supplies slow, direct versions of the median and average builds for the tests to compare
 * against, plus helpers that make seeded random frames, load the highway sequence, count differing
 * bytes and reset the global store. Each reference loops over every pixel and channel with no
 * shortcuts and reads bytes through ScanLine, so row padding never enters a result.
 */
#include "BGSReference.h"

#include "RastBGSManage.h"

#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

int BytesOf(TPixelFormat f) { return BitmapStorageBytes(f); }
// A one-byte layout has one channel; any other layout counts only its first three bytes as colour,
// leaving a 32-bit pixel's fourth byte to separate handling.
int ChannelsOf(TPixelFormat f) { return BytesOf(f) == 1 ? 1 : 3; }

} // namespace

// All frames must share the first frame's size and format, and the vector must not be empty since
// front() is dereferenced; with 4 frames the sorted index n div 2 is 2, the upper middle.
TBitmap ReferenceMedian(const std::vector<const TBitmap*>& aFrames)
{
    const TBitmap& first = *aFrames.front();
    TBitmap out(first.Width(), first.Height(), first.PixelFormat());
    const int bpp = BytesOf(first.PixelFormat());
    const size_t n = aFrames.size();
    std::vector<int> values(n);
    for (int y = 0; y < first.Height(); ++y)
        for (int x = 0; x < first.Width(); ++x) {
            for (int c = 0; c < ChannelsOf(first.PixelFormat()); ++c) {
                for (size_t i = 0; i < n; ++i)
                    values[i] = aFrames[i]->ScanLine(y)[x * bpp + c];
                std::sort(values.begin(), values.end());
                out.ScanLine(y)[x * bpp + c] = uint8_t(values[n / 2]);
            }
            // The fourth byte is copied from frame n div 2 and never sorted.
            if (bpp == 4)
                out.ScanLine(y)[x * 4 + 3] = aFrames[n / 2]->ScanLine(y)[x * 4 + 3];
        }
    return out;
}

TBitmap ReferenceAverage(const std::vector<const TBitmap*>& aFrames)
{
    const TBitmap& first = *aFrames.front();
    TBitmap out(first.Width(), first.Height(), first.PixelFormat());
    const int bpp = BytesOf(first.PixelFormat());
    for (int y = 0; y < first.Height(); ++y)
        for (int x = 0; x < first.Width(); ++x)
            for (int c = 0; c < ChannelsOf(first.PixelFormat()); ++c) {
                double sum = 0;
                for (const TBitmap* f : aFrames)
                    sum += f->ScanLine(y)[x * bpp + c];
                // nearbyint rounds in the current rounding mode, by default halves to even: 100.5
                // becomes 100 and 101.5 becomes 102.
                out.ScanLine(y)[x * bpp + c] = uint8_t(std::nearbyint(sum / double(aFrames.size())));
            }
    return out;
}

// A size or format mismatch returns -1 rather than a count, so it can never pass as zero
// differences.
long long DifferingBytes(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return -1;
    long long count = 0;
    const int rowBytes = a.Width() * BytesOf(a.PixelFormat());
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < rowBytes; ++i)
            count += a.ScanLine(y)[i] != b.ScanLine(y)[i];
    return count;
}

std::vector<TBitmap> RandomFrames(int aCount, int aWidth, int aHeight, TPixelFormat aFormat, unsigned aSeed)
{
    // A fixed seed gives the same frames on every run; each byte takes the low 8 bits of one draw.
    std::mt19937 rng(aSeed);
    std::vector<TBitmap> frames;
    frames.reserve(aCount);
    const int rowBytes = aWidth * BytesOf(aFormat);
    for (int i = 0; i < aCount; ++i) {
        frames.emplace_back(aWidth, aHeight, aFormat);
        for (int y = 0; y < aHeight; ++y)
            for (int b = 0; b < rowBytes; ++b)
                frames.back().ScanLine(y)[b] = uint8_t(rng());
    }
    return frames;
}

std::vector<TBitmap> LoadHighwayFrames(int aCount)
{
    std::vector<TBitmap> frames;
    const QString dir = SharedDataDir();
    // An empty directory path means the data folder is absent, and the empty result makes callers
    // skip.
    if (dir.isEmpty())
        return frames;
    frames.reserve(aCount);
    for (int i = 1; i <= aCount; ++i) {
        frames.emplace_back();
        frames.back().LoadFromFile(QStringLiteral("%1/highway/%2.png").arg(dir).arg(i));
    }
    return frames;
}

void ResetBGSManager()
{
    RastBGSManager->ClearHistryFrames();
    RastBGSManager->SetSamplingFrameCount(10);
    RastBGSManager->SetSamplingIntervalMsec(1000);
    // Empty handlers drop any callback a test installed that captures its locals by reference.
    RastBGSManager->SetOnOutputLogInfo({});
    RastBGSManager->SetOnRunningProgress({});
}
