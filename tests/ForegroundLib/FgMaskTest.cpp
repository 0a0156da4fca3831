// The masks: thresholds from each pixel's spread, shadows, specks and holes, the spread the
// engine counts, and the mask files.
#include "FgBuild.h"
#include "FgMaskFiles.h"

#include "BgsBitmapSource.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr int kW = 64, kH = 48;

TBitmap Filled(TPixelFormat aFormat, uint8_t aValue)
{
    TBitmap b(kW, kH, aFormat);
    const int bytes = BitmapStorageBytes(aFormat);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * bytes; ++x)
            b.ScanLine(y)[x] = (bytes == 4 && x % 4 == 3) ? 255 : aValue;
    return b;
}

// Adds aDelta to every colour channel of aBmp's rectangle.
void Paint(TBitmap& aBmp, int aX0, int aY0, int aX1, int aY1, int aDelta)
{
    const int bytes = BitmapStorageBytes(aBmp.PixelFormat());
    for (int y = aY0; y < aY1; ++y)
        for (int x = aX0; x < aX1; ++x)
            for (int c = 0; c < std::min(bytes, 3); ++c) {
                uint8_t& v = aBmp.ScanLine(y)[x * bytes + c];
                v = static_cast<uint8_t>(std::clamp(v + aDelta, 0, 255));
            }
}

int Count(const TBitmap& aMask, uint8_t aValue)
{
    int n = 0;
    for (int y = 0; y < aMask.Height(); ++y)
        n += static_cast<int>(std::count(aMask.ScanLine(y), aMask.ScanLine(y) + aMask.Width(), aValue));
    return n;
}

fg::TMaskReference Reference(const TBitmap& aBackground, const TBitmap& aSpread, const fg::TMaskOptions& aOptions)
{
    fg::TMaskReference r;
    fg::MakeReference(aBackground, aSpread, aOptions, r);
    return r;
}

class MaskLayouts : public testing::TestWithParam<TPixelFormat> {};

// An object passes the floor; a speck is dropped, a hole in the object filled; a busy pixel
// (spread 10, so a threshold of 80) does not count a difference of 40.
TEST_P(MaskLayouts, ObjectSpeckHoleAndBusyPixel)
{
    const TPixelFormat format = GetParam();
    const TBitmap back = Filled(format, 100);
    TBitmap spread = Filled(format, 0);
    Paint(spread, 50, 5, 60, 15, 10);
    TBitmap frame = Filled(format, 100);
    Paint(frame, 10, 10, 30, 30, 40);  // the object, 400 pixels
    Paint(frame, 18, 18, 20, 20, -40); // a 4-pixel hole in it, like the background
    Paint(frame, 40, 40, 42, 41, 60);  // a 2-pixel speck
    Paint(frame, 50, 5, 60, 15, 40);   // change where the pixel is busy
    fg::TMaskOptions options;
    TBitmap mask;
    fg::MaskFrame(frame, Reference(back, spread, options), options, mask);
    ASSERT_EQ(mask.PixelFormat(), TPixelFormat::A);
    EXPECT_EQ(Count(mask, fg::kForeground), 400);
    EXPECT_EQ(mask.ScanLine(19)[19], fg::kForeground);
    EXPECT_EQ(mask.ScanLine(40)[40], fg::kBackground);
    EXPECT_EQ(mask.ScanLine(10)[55], fg::kBackground);

    // Without the cleanup the speck and the hole stay.
    options.MinBlob = 0;
    options.MaxHole = 0;
    fg::MaskFrame(frame, Reference(back, spread, options), options, mask);
    EXPECT_EQ(Count(mask, fg::kForeground), 400 - 4 + 2);
}

// A frame shifted by a pixel against a background with an edge: the edge is no foreground,
// since every pixel matches the background within its 3 x 3 neighbourhood.
TEST_P(MaskLayouts, ShakenEdgeIsBackground)
{
    const TPixelFormat format = GetParam();
    TBitmap back = Filled(format, 50);
    Paint(back, 32, 0, kW, kH, 150);
    TBitmap frame = Filled(format, 50);
    Paint(frame, 31, 0, kW, kH, 150);
    fg::TMaskOptions options;
    options.MinBlob = 0;
    TBitmap mask;
    fg::MaskFrame(frame, Reference(back, Filled(format, 0), options), options, mask);
    EXPECT_EQ(Count(mask, fg::kForeground), 0);
    frame = Filled(format, 50);
    Paint(frame, 29, 0, kW, kH, 150); // three pixels over: columns 29 and 30 match nothing near them
    fg::MaskFrame(frame, Reference(back, Filled(format, 0), options), options, mask);
    EXPECT_EQ(Count(mask, fg::kForeground), 2 * kH);
}

// A shadow: every colour channel darker by the same factor; an object darker in one channel
// only stays foreground.
TEST_P(MaskLayouts, ShadowsWhenAsked)
{
    const TPixelFormat format = GetParam();
    const TBitmap back = Filled(format, 150);
    TBitmap frame = Filled(format, 150);
    Paint(frame, 5, 5, 25, 25, -60); // 150 -> 90: a factor of 0.6
    const int bytes = BitmapStorageBytes(format);
    for (int y = 30; y < 40; ++y)
        for (int x = 30; x < 50; ++x)
            frame.ScanLine(y)[x * bytes] = 60; // only the first channel: a dark object (gray: darker too)
    fg::TMaskOptions options;
    const fg::TMaskReference reference = Reference(back, Filled(format, 0), options);
    TBitmap mask;
    fg::MaskFrame(frame, reference, options, mask);
    EXPECT_EQ(Count(mask, fg::kForeground), 400 + 200);
    options.Shadows = true;
    fg::MaskFrame(frame, reference, options, mask);
    EXPECT_EQ(Count(mask, fg::kShadow), bytes == 1 ? 600 : 400);
    EXPECT_EQ(Count(mask, fg::kForeground), bytes == 1 ? 0 : 200); // gray frames cannot tell a colour apart
}

INSTANTIATE_TEST_SUITE_P(Formats, MaskLayouts, testing::Values(TPixelFormat::BGRA, TPixelFormat::BGR, TPixelFormat::A));

// The spread the engine counts is each channel's quantile of |frame - background| (the median,
// or with zero frames added the lower quartile: index (9 - 4) / 2 of 9), and the model built
// from the frames has the median background.
TEST(ForegroundModel, SpreadIsTheMedianDeviation)
{
    std::mt19937 rng(5);
    std::vector<std::unique_ptr<TBitmap>> frames;
    for (int i = 0; i < 9; ++i) {
        frames.push_back(std::make_unique<TBitmap>(kW, kH, TPixelFormat::BGRA));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW * 4; ++x)
                frames.back()->ScanLine(y)[x] = x % 4 == 3 ? 255 : static_cast<uint8_t>(100 + rng() % 41);
    }
    std::vector<const TBitmap*> view;
    for (const auto& f : frames)
        view.push_back(f.get());
    for (const auto& [engine, quantile, at] : {std::tuple{TBgsEngine::Memory, 0.5, 4}, std::tuple{TBgsEngine::Bounded, 0.5, 4},
                                               std::tuple{TBgsEngine::Memory, 0.25, 2},
                                               std::tuple{TBgsEngine::Bounded, 0.25, 2}}) {
        TBgsBitmapSource source(view);
        TBgsBuildOptions build;
        build.Engine = engine;
        TFgModel model;
        fg::TMaskOptions mask;
        mask.Quantile = quantile;
        const TFgModelReport report = BuildForegroundModel(source, build, false, mask, model);
        ASSERT_TRUE(report.Ok) << report.Error.toStdString();
        for (const auto& [y, x] : {std::pair{0, 0}, std::pair{17, 101}, std::pair{47, 255}}) {
            std::vector<int> values, deviations;
            for (const auto& f : frames)
                values.push_back(f->ScanLine(y)[x]);
            std::vector<int> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            const int median = sorted[4];
            for (const int v : values)
                deviations.push_back(std::abs(v - median));
            std::sort(deviations.begin(), deviations.end());
            EXPECT_EQ(model.Background.ScanLine(y)[x], median);
            EXPECT_EQ(model.Spread.ScanLine(y)[x], x % 4 == 3 ? 0 : deviations[at]) << quantile;
        }
    }
}

TEST(MaskFiles, Patterns)
{
    struct TCase {
        const char* Pattern;
        int64_t Index;
        const char* Name; // null: refused
    };
    const TCase cases[] = {
        {"masks/{index:06d}.png", 7, "masks/000007.png"},
        {"m{index}.PNG", 12, "m12.PNG"},
        {"{index:03d}.png", 12345, "12345.png"},
        {"masks/mask.png", 1, nullptr},
        {"{index}{index}.png", 1, nullptr},
        {"{index}.bmp", 1, nullptr},
        {"{index:00d}.png", 1, nullptr},
    };
    for (const TCase& c : cases) {
        const QString pattern = QString::fromUtf8(c.Pattern);
        EXPECT_EQ(fg::MaskPatternRefusal(pattern).isEmpty(), c.Name != nullptr) << c.Pattern;
        if (c.Name) {
            EXPECT_EQ(fg::MaskFileName(pattern, c.Index), QString::fromUtf8(c.Name)) << c.Pattern;
        }
    }
}

// A mask written reads back as the same 8-bit gray pixels.
TEST(MaskFiles, WrittenAsGrayPng)
{
    QTemporaryDir dir;
    TBitmap mask(kW, kH, TPixelFormat::A);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            mask.ScanLine(y)[x] = (x + y) % 3 == 0 ? 255 : (x % 5 == 0 ? 127 : 0);
    const QString file = dir.filePath(QStringLiteral("m.png"));
    fg::WriteMask(file, mask);
    const QImage read(file);
    ASSERT_EQ(read.format(), QImage::Format_Grayscale8);
    for (int y = 0; y < kH; ++y)
        ASSERT_TRUE(std::equal(mask.ScanLine(y), mask.ScanLine(y) + kW, read.constScanLine(y))) << y;
    EXPECT_THROW(fg::WriteMask(dir.filePath(QStringLiteral("no/such/folder/m.png")), mask), std::exception);
}

} // namespace
