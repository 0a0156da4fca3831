// The clean background: a pixel covered most of the time by things that move gets the
// background back; one that is never still takes the plain median, and says so.
#include "FgClean.h"

#include "BgsBitmapSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kW = 40, kH = 12, kFrames = 40;

uint8_t BackgroundAt(int x, int y) { return static_cast<uint8_t>(60 + 3 * x + 5 * y); }

// Columns 0-29: a striped crowd walks over them 2 columns a frame, covering each pixel 7 frames
// in 10 (the background shows 3 frames in a row). Columns 30-34: a flicker, never twice the
// same. Columns 35-39: background only.
std::vector<std::unique_ptr<TBitmap>> BusyFrames()
{
    std::vector<std::unique_ptr<TBitmap>> frames;
    for (int t = 0; t < kFrames; ++t) {
        auto f = std::make_unique<TBitmap>(kW, kH, TPixelFormat::BGRA);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t v = BackgroundAt(x, y);
                const int phase = (x + 2 * t) % 20;
                if (x < 30 && phase < 14)
                    v = static_cast<uint8_t>(200 - 9 * phase); // moving texture: never the same twice running
                if (x >= 30 && x < 35)
                    v = static_cast<uint8_t>((97 * t) % 256);
                uint8_t* p = f->ScanLine(y) + 4 * x;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        frames.push_back(std::move(f));
    }
    return frames;
}

TEST(CleanBackground, RecoversWhatTheMedianCannot)
{
    const auto frames = BusyFrames();
    std::vector<const TBitmap*> view;
    for (const auto& f : frames)
        view.push_back(f.get());
    TBgsBitmapSource source(view);
    TBgsBuildOptions options;
    TBitmap median, clean;
    ASSERT_TRUE(BuildBackground(source, TBGSMethod::bmMedian, options, median).Ok);
    const TCleanReport report = BuildCleanBackground(source, options, {}, clean);
    ASSERT_TRUE(report.Ok) << report.Error.toStdString();
    EXPECT_EQ(report.Frames, kFrames);
    int medianWrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (x >= 30 && x < 35) {
                EXPECT_EQ(clean.ScanLine(y)[4 * x], median.ScanLine(y)[4 * x]) << x << "," << y;
                continue;
            }
            EXPECT_EQ(clean.ScanLine(y)[4 * x], BackgroundAt(x, y)) << x << "," << y;
            medianWrong += median.ScanLine(y)[4 * x] != BackgroundAt(x, y);
        }
    EXPECT_GT(medianWrong, 30 * kH / 3); // the plain median shows the crowd
    EXPECT_DOUBLE_EQ(report.FellBack, 5.0 / kW);

    // Deterministic: the same frames, the same bytes, in bounded memory too.
    TBitmap again;
    options.Engine = TBgsEngine::Bounded;
    options.MemoryBudget = int64_t(1) << 20;
    ASSERT_TRUE(BuildCleanBackground(source, options, {}, again).Ok);
    for (int y = 0; y < kH; ++y)
        EXPECT_TRUE(std::equal(clean.ScanLine(y), clean.ScanLine(y) + 4 * kW, again.ScanLine(y))) << y;
}

} // namespace
