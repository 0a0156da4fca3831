/*
 * Exercises the global RastBGSManager store: frames go in through AddFrame or AdoptFrame,
 * BuildBackGroundImage reduces them by average or median into BackGroundImage, and the tests read
 * single pixels of that image through the fixture's Pixel helper. The store is one shared object,
 * so the fixture resets it before and after each test. That keeps counters, sampling settings and
 * log or progress callbacks from one test out of the next. Small cases are traced by hand in
 * tables of inputs and expected bytes. The larger layouts are compared byte for byte with the
 * plain references of BGSReference.
 */
#include "BGSReference.h"
#include "RastBGSManage.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <climits>

namespace {

// A fresh store for every test; the settings go back to their defaults.
class BGSManager : public ::testing::Test {
protected:
    // Resetting on both sides leaves the shared store neutral even when a test stops at a failed
    // ASSERT with frames or callbacks still installed.
    void SetUp() override { ResetBGSManager(); }
    void TearDown() override { ResetBGSManager(); }
    // Every pixel gets the bytes b, g, r, a in storage order, but only the first
    // BitmapStorageBytes(f) of them are copied: a 3-byte layout drops a and a 1-byte layout keeps
    // only b.
    static TBitmap Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 0xFF,
                         TPixelFormat f = TPixelFormat::BGRA)
    {
        TBitmap bmp(w, h, f);
        const int bpp = BitmapStorageBytes(f);
        const uint8_t px[4] = {b, g, r, a};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                memcpy(bmp.ScanLine(y) + x * bpp, px, bpp);
        return bmp;
    }
    // The offset scales by the background's own storage width, so index [0] of the result is the
    // first stored channel (blue in BGRA) of pixel (x, y).
    static const uint8_t* Pixel(int x = 0, int y = 0)
    {
        const TBitmap* bg = RastBGSManager->BackGroundImage();
        return bg->ScanLine(y) + x * BitmapStorageBytes(bg->PixelFormat());
    }
    // A per-value of 0 only accumulates frames and never triggers a build, as the incremental test
    // shows, so callers run BuildBackGroundImage themselves.
    static void AddAll(std::initializer_list<TBitmap*> frames)
    {
        for (TBitmap* f : frames)
            RastBGSManager->AddFrame(f, 0, TBGSMethod::bmMedian);
    }
};

} // namespace

// After ResetBGSManager the store samples 10 frames at 1000 ms, holds no frames and no pixel
// format, and GetPFrameImage returns null for an index that holds nothing.
TEST_F(BGSManager, StartsWithDefaults)
{
    EXPECT_EQ(RastBGSManager->SamplingFrameCount(), 10);
    EXPECT_EQ(RastBGSManager->SamplingIntervalMsec(), 1000u);
    EXPECT_EQ(RastBGSManager->FrameCount(), 0);
    EXPECT_EQ(RastBGSManager->ProcessFrameCount(), 0);
    EXPECT_EQ(RastBGSManager->FramePixelFormat(), TPixelFormat::None);
    EXPECT_EQ(RastBGSManager->GetPFrameImage(0), nullptr);
}

// A mean ending in .5 goes to the even neighbour: 100 and 101 give 100.5, stored as 100; 101 and
// 102 give 101.5, stored as 102; 127 and 128 give 128. With three frames 1/3 rounds to 0 and 2/3
// to 1.
TEST_F(BGSManager, AverageRoundsHalfToEven)
{
    struct {
        std::vector<uint8_t> reds;
        uint8_t expected;
    } cases[] = {{{100, 101}, 100}, {{101, 102}, 102}, {{0, 0, 1}, 0}, {{0, 1, 1}, 1}, {{127, 128}, 128}};
    for (const auto& c : cases) {
        // Each case needs an empty store, since frames left from the previous case would join the
        // average.
        RastBGSManager->ClearHistryFrames();
        // Pointers are taken only after the vector is complete, so no reallocation can move a
        // frame between being filled and being added.
        std::vector<TBitmap> frames;
        for (uint8_t r : c.reds)
            frames.push_back(Solid(3, 2, r, 0, r));
        for (TBitmap& f : frames)
            RastBGSManager->AddFrame(&f, 0, TBGSMethod::bmAverage);
        ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmAverage));
        EXPECT_EQ(Pixel(2, 1)[2], c.expected);
        EXPECT_EQ(Pixel(2, 1)[0], c.expected);
        EXPECT_EQ(Pixel(2, 1)[3], 0xFF); // the fourth byte is not written: opaque fresh storage
    }
}

// With an even count the median is the upper of the two middle values, index n div 2 of the sorted
// list: {1,3,5,9} gives index 2, value 5; {10,20,30,40} gives 30; {4,200} gives 200; one frame
// gives itself.
TEST_F(BGSManager, MedianTakesTheUpperMiddlePerChannel)
{
    struct {
        std::vector<uint8_t> greens;
        uint8_t expected;
    } cases[] = {{{9, 1, 5, 3, 7}, 5}, {{9, 1, 5, 3}, 5}, {{10, 20, 30, 40}, 30}, {{4, 200}, 200}, {{8}, 8}};
    for (const auto& c : cases) {
        RastBGSManager->ClearHistryFrames();
        std::vector<TBitmap> frames;
        for (uint8_t g : c.greens)
            frames.push_back(Solid(2, 2, 0, g, 0));
        for (TBitmap& f : frames)
            RastBGSManager->AddFrame(&f, 0, TBGSMethod::bmMedian);
        ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
        EXPECT_EQ(Pixel(1, 1)[1], c.expected);
    }
}

// Each colour channel is sorted on its own: blues 30,10,20 give 20, greens 200,100,150 give 150,
// reds 10,20,30 give 20, so the result (20,150,20) is no single frame's pixel.
TEST_F(BGSManager, MedianMixesChannelsAndTakesAlphaFromTheMiddleFrame)
{
    TBitmap a = Solid(1, 1, 30, 200, 10, 1), b = Solid(1, 1, 10, 100, 20, 2), c = Solid(1, 1, 20, 150, 30, 3);
    AddAll({&a, &b, &c});
    ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
    EXPECT_EQ(Pixel()[2], 20); // red
    EXPECT_EQ(Pixel()[1], 150);
    EXPECT_EQ(Pixel()[0], 20);
    EXPECT_EQ(Pixel()[3], 2); // alpha of usable frame 1 (= 3 div 2), never sorted
}

// Frame a has red 10 and b red 30; narrow is 3 wide and bgr is a 24-bit layout, so only a and b
// differ in neither size nor format from the first frame and take part, yet the begin line reports
// all four stored frames.
TEST_F(BGSManager, SkipsFramesOfAnotherSizeOrFormatButLogsTheStoredCount)
{
    TBitmap a = Solid(4, 3, 0, 0, 10), narrow = Solid(3, 3, 0, 0, 250), b = Solid(4, 3, 0, 0, 30),
            bgr = Solid(4, 3, 0, 0, 250, 0, TPixelFormat::BGR);
    AddAll({&a, &narrow, &b, &bgr});
    QStringList log;
    // The log handler is set after the frames are added, so the list holds only the build's lines:
    // a begin line, a timing line and an end line.
    RastBGSManager->SetOnOutputLogInfo([&](const QString& s) { log << s; });
    ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
    EXPECT_EQ(Pixel(3, 2)[2], 30); // max of 10 and 30: two usable frames
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0], "*** Build Bkg (32Bit, 4 Frames) Median begin");
    // Only the shape of the timing line is checked, since its elapsed time differs from run to
    // run.
    EXPECT_TRUE(QRegularExpression(R"(^   T: \d\d:\d\d"\d\d\d$)").match(log[1]).hasMatch()) << qPrintable(log[1]);
    EXPECT_EQ(log[2], "*** Build Bakcground end");
}

// The begin line says 24Bit for both 3-byte orders, 32Bit for RGBA and 8Bit for the one-byte A
// layout, then Avg or Median; the result keeps the frames' pixel format.
TEST_F(BGSManager, LogLinesNameTheLayoutAndMethod)
{
    struct {
        TPixelFormat format;
        TBGSMethod method;
        const char* line;
    } cases[] = {
        {TPixelFormat::BGR, TBGSMethod::bmAverage, "*** Build Bkg (24Bit, 2 Frames) Avg begin"},
        {TPixelFormat::RGB, TBGSMethod::bmMedian, "*** Build Bkg (24Bit, 2 Frames) Median begin"},
        {TPixelFormat::RGBA, TBGSMethod::bmAverage, "*** Build Bkg (32Bit, 2 Frames) Avg begin"},
        {TPixelFormat::A, TBGSMethod::bmAverage, "*** Build Bkg (8Bit, 2 Frames) Avg begin"},
        {TPixelFormat::A, TBGSMethod::bmMedian, "*** Build Bkg (8Bit, 2 Frames) Median begin"},
    };
    for (const auto& c : cases) {
        RastBGSManager->ClearHistryFrames();
        TBitmap f1 = Solid(2, 2, 1, 2, 3, 4, c.format), f2 = Solid(2, 2, 5, 6, 7, 8, c.format);
        AddAll({&f1, &f2});
        QStringList log;
        RastBGSManager->SetOnOutputLogInfo([&](const QString& s) { log << s; });
        ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(c.method));
        // QStringList::value returns an empty string for a missing index, so a short log shows up
        // as a mismatch rather than an out-of-range access.
        EXPECT_EQ(log.value(0), c.line);
        EXPECT_EQ(log.value(2), "*** Build Bakcground end");
        EXPECT_EQ(RastBGSManager->BackGroundImage()->PixelFormat(), c.format);
    }
}

// A refused build leaves the previous background as it was: after the 2-wide build neither an
// empty store nor a store of RGBA16 frames changes its width.
TEST_F(BGSManager, RefusesEmptyStoresAndUnsupportedFormats)
{
    TBitmap keep = Solid(2, 2, 1, 1, 1);
    AddAll({&keep});
    ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
    RastBGSManager->ClearHistryFrames();
    EXPECT_FALSE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
    EXPECT_EQ(RastBGSManager->BackGroundImage()->Width(), 2); // untouched

    TBitmap wide(2, 2, TPixelFormat::RGBA16);
    AddAll({&wide});
    EXPECT_FALSE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmAverage));
    EXPECT_EQ(RastBGSManager->BackGroundImage()->Width(), 2);

    RastBGSManager->ClearHistryFrames();
    RastBGSManager->AddFrame(nullptr, 0, TBGSMethod::bmMedian); // counted, not stored
    EXPECT_EQ(RastBGSManager->ProcessFrameCount(), 1);
    EXPECT_EQ(RastBGSManager->FrameCount(), 0);
    // The test only asks that deleting index 0 of an empty store and index -1 both return
    // normally.
    RastBGSManager->DelFrame(0);
    RastBGSManager->DelFrame(-1);
}

// The first frame sets the shape of the result: an empty first frame gives success with an empty
// background, and the real 2 by 2 frame after it does not change that.
TEST_F(BGSManager, AnEmptyFirstFrameMakesAnEmptyBackground)
{
    TBitmap empty, real = Solid(2, 2, 1, 1, 1);
    AddAll({&empty, &real});
    EXPECT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
    EXPECT_TRUE(RastBGSManager->BackGroundImage()->IsEmpty());
}

// With 250 rows the median reports at rows 0, 100 and 200, as 0, 40 and 80 percent (100 of 250 is
// 40), then a closing call with an empty caption and 0; no time pointer is ever passed.
TEST_F(BGSManager, MedianReportsProgressEveryHundredRows)
{
    TBitmap a(3, 250), b(3, 250);
    AddAll({&a, &b});
    std::vector<std::pair<QString, int>> calls;
    RastBGSManager->SetOnRunningProgress([&](const QString& c, uint8_t p, uint32_t* t) {
        EXPECT_EQ(t, nullptr);
        calls.emplace_back(c, p);
    });
    RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian);
    const std::vector<std::pair<QString, int>> expected = {
        {"Execute BGS...", 0}, {"Execute BGS...", 40}, {"Execute BGS...", 80}, {"", 0}};
    EXPECT_EQ(calls, expected);
}

// The average reports after each usable frame, with the percent taken over all four stored frames:
// usable frames sit at indices 0, 2 and 3, giving 25, 75 and 100, while the 2-wide frame at index
// 1 reports nothing; the final 0 is the closing call.
TEST_F(BGSManager, AverageReportsProgressPerUsableFrameAmongAllStored)
{
    TBitmap a(3, 4), odd(2, 4), b(3, 4), c(3, 4);
    AddAll({&a, &odd, &b, &c});
    std::vector<int> percents;
    RastBGSManager->SetOnRunningProgress([&](const QString&, uint8_t p, uint32_t*) { percents.push_back(p); });
    RastBGSManager->BuildBackGroundImage(TBGSMethod::bmAverage);
    EXPECT_EQ(percents, (std::vector<int>{25, 75, 100, 0}));
}

// With a per-value of 5 and a sampling count of 12, AddFrame builds at the 5th, 10th and 12th
// processed frame; each build leaves only the background as one stored frame, so the store never
// holds more than 6 (the background plus five new frames).
TEST_F(BGSManager, IncrementalRuleBuildsAtEveryKthAndTheLastFrame)
{
    RastBGSManager->SetSamplingFrameCount(12);
    std::vector<int> buildsAt;
    RastBGSManager->SetOnRunningProgress([&](const QString& c, uint8_t, uint32_t*) {
        // The empty-caption call marks the end of a build, so the processed count read at that
        // moment records where the build ran.
        if (c.isEmpty())
            buildsAt.push_back(RastBGSManager->ProcessFrameCount());
    });
    TBitmap frame = Solid(2, 2, 5, 5, 5);
    for (int i = 1; i <= 12; ++i) {
        RastBGSManager->AddFrame(&frame, 5, TBGSMethod::bmMedian);
        EXPECT_LE(RastBGSManager->FrameCount(), 6);
    }
    EXPECT_EQ(buildsAt, (std::vector<int>{5, 10, 12}));
    EXPECT_EQ(RastBGSManager->FrameCount(), 1);
    EXPECT_EQ(RastBGSManager->ProcessFrameCount(), 12);

    // Below 2 the frames only accumulate.
    for (int per : {0, 1}) {
        // ClearHistryFrames also resets the processed count, so each per-value starts counting
        // from 0; the sampling count of 12 still holds but triggers nothing here.
        RastBGSManager->ClearHistryFrames();
        buildsAt.clear();
        for (int i = 0; i < 12; ++i)
            RastBGSManager->AddFrame(&frame, per, TBGSMethod::bmMedian);
        EXPECT_TRUE(buildsAt.empty());
        EXPECT_EQ(RastBGSManager->FrameCount(), 12);
    }
}

// AdoptFrame keeps the very bitmap passed in, so GetPFrameImage(0) returns its address; a null
// frame is counted but not stored. The third processed frame triggers a build, and byte 6 of row 1
// is the red channel of pixel 1, 30.
TEST_F(BGSManager, AdoptedFramesAreStoredWithoutACopyAndFollowTheSameRule)
{
    // A sampling count that is never reached leaves the per-value of 3 as the only rule that can
    // trigger a build.
    RastBGSManager->SetSamplingFrameCount(INT_MAX);
    auto first = std::make_unique<TBitmap>(Solid(2, 2, 10, 20, 30));
    const TBitmap* stored = first.get();
    RastBGSManager->AdoptFrame(std::move(first), 3, TBGSMethod::bmMedian);
    EXPECT_EQ(RastBGSManager->GetPFrameImage(0), stored);
    RastBGSManager->AdoptFrame(nullptr, 3, TBGSMethod::bmMedian); // counted, not stored
    EXPECT_EQ(RastBGSManager->FrameCount(), 1);
    RastBGSManager->AdoptFrame(std::make_unique<TBitmap>(Solid(2, 2, 10, 20, 30)), 3, TBGSMethod::bmMedian);
    EXPECT_EQ(RastBGSManager->ProcessFrameCount(), 3);
    EXPECT_EQ(RastBGSManager->FrameCount(), 1); // rebuilt at the third: only the background is kept
    EXPECT_EQ(RastBGSManager->BackGroundImage()->ScanLine(1)[6], 30);
}

TEST_F(BGSManager, IncrementalMedianWeighsTheReducedBackgroundAsOneFrame)
{
    // Frames 1-5 give B5 = 30 (median of 10..50); frames 6-10 of value 0 with B5:
    // values {30, 0, 0, 0, 0, 0} give 0.
    std::vector<TBitmap> frames;
    for (int v : {10, 20, 30, 40, 50, 0, 0, 0, 0, 0})
        frames.push_back(Solid(1, 1, uint8_t(v), 0, 0));
    for (TBitmap& f : frames)
        RastBGSManager->AddFrame(&f, 5, TBGSMethod::bmMedian);
    EXPECT_EQ(Pixel()[0], 0);
    // The reduced background is kept as the store's only frame, which is how the next build weighs
    // it as a single frame.
    ASSERT_EQ(RastBGSManager->FrameCount(), 1);
    EXPECT_EQ(RastBGSManager->GetPFrameImage(0)->ScanLine(0)[0], 0);
}

// Clearing drops the frames and the processed count but keeps the last background with its size
// and pixels.
TEST_F(BGSManager, ClearKeepsTheLastBackground)
{
    TBitmap a = Solid(5, 4, 9, 9, 9);
    AddAll({&a});
    RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian);
    RastBGSManager->ClearHistryFrames();
    EXPECT_EQ(RastBGSManager->FrameCount(), 0);
    EXPECT_EQ(RastBGSManager->ProcessFrameCount(), 0);
    EXPECT_EQ(RastBGSManager->BackGroundImage()->Width(), 5);
    EXPECT_EQ(RastBGSManager->BackGroundImage()->Height(), 4);
    EXPECT_EQ(Pixel(4, 3)[0], 9);
}

// Three layouts and counts 1, 2, 5 and 8 are built by both methods from the same stored frames;
// the seed depends on n, so each count sees its own data and a failure can be reproduced.
TEST_F(BGSManager, MatchesThePlainReferenceInEveryLayout)
{
    for (TPixelFormat format : {TPixelFormat::BGRA, TPixelFormat::BGR, TPixelFormat::A})
        for (int n : {1, 2, 5, 8}) {
            RastBGSManager->ClearHistryFrames();
            std::vector<TBitmap> frames = RandomFrames(n, 13, 7, format, unsigned(n) * 31u);
            std::vector<const TBitmap*> refs;
            for (TBitmap& f : frames) {
                RastBGSManager->AddFrame(&f, 0, TBGSMethod::bmMedian);
                refs.push_back(&f);
            }
            ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
            EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), ReferenceMedian(refs)), 0)
                << int(format) << " n=" << n;
            ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmAverage));
            EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), ReferenceAverage(refs)), 0)
                << int(format) << " n=" << n;
        }
}

// Uses the highway sequence when the shared data folder exists and skips otherwise; the 320-wide
// median must match the reference and keep 0xFF as the fourth byte at (100, 100).
TEST_F(BGSManager, HighwayMedianEqualsThePlainReference)
{
    std::vector<TBitmap> frames = LoadHighwayFrames();
    if (frames.empty())
        GTEST_SKIP() << "../shared/data is absent";
    std::vector<const TBitmap*> refs;
    for (TBitmap& f : frames) {
        RastBGSManager->AddFrame(&f, 0, TBGSMethod::bmMedian);
        refs.push_back(&f);
    }
    ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
    const TBitmap expected = ReferenceMedian(refs);
    EXPECT_EQ(RastBGSManager->BackGroundImage()->Width(), 320);
    EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), expected), 0);
    EXPECT_EQ(Pixel(100, 100)[3], 0xFF);
}
