// The background engine against the plain references: every instruction set the
// processor has, every frame count of the selection networks, the radix and sum
// paths beyond them, all three layouts, and widths that leave partial vectors.
#include "BGSReference.h"
#include "RastBGSKernel.h"
#include "RastBGSManage.h"
#include "RastBGSWorkers.h"

#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <thread>

namespace {

struct TLayoutCase {
    TPixelFormat Format;
    bgs::TLayout Layout;
};
constexpr TLayoutCase kLayouts[] = {{TPixelFormat::BGRA, bgs::TLayout::Bgra32},
                                    {TPixelFormat::BGR, bgs::TLayout::Bgr24},
                                    {TPixelFormat::A, bgs::TLayout::Gray8}};

std::vector<bgs::TIsa> SupportedIsas()
{
    std::vector<bgs::TIsa> isas;
    for (bgs::TIsa isa : {bgs::TIsa::Sse2, bgs::TIsa::Avx2, bgs::TIsa::Avx512})
        if (bgs::IsaSupported(isa))
            isas.push_back(isa);
    return isas;
}

std::vector<const TBitmap*> Pointers(const std::vector<TBitmap>& aFrames)
{
    std::vector<const TBitmap*> p;
    for (const TBitmap& f : aFrames)
        p.push_back(&f);
    return p;
}

bgs::TBuildJob JobOver(const std::vector<TBitmap>& aFrames, bgs::TLayout aLayout, TBitmap& aDst)
{
    bgs::TBuildJob job;
    job.Layout = aLayout;
    job.Width = aFrames.front().Width();
    job.Height = aFrames.front().Height();
    for (const TBitmap& f : aFrames) {
        job.FrameScan0.push_back(f.ScanLine(0));
        job.FramePitch.push_back(f.Pitch());
    }
    job.DstScan0 = aDst.ScanLine(0);
    job.DstPitch = aDst.Pitch();
    return job;
}

enum class TMethod { Median, Average };

// The engine's background over aFrames, written into fresh storage as the builder does.
TBitmap EngineBuild(const std::vector<TBitmap>& aFrames, const TLayoutCase& aLayout, TMethod aMethod, bgs::TIsa aIsa,
                    int32_t aThreads)
{
    TBitmap dst(aFrames.front().Width(), aFrames.front().Height(), aLayout.Format);
    bgs::TBuildJob job = JobOver(aFrames, aLayout.Layout, dst);
    job.Isa = aIsa;
    job.Threads = aThreads;
    if (aMethod == TMethod::Median)
        bgs::MedianRows(job, 0, job.Height);
    else
        bgs::AverageRows(job, 0, job.Height);
    return dst;
}

// Both methods, every supported set, against the references of aFrames.
void ExpectEngineMatchesReference(const std::vector<TBitmap>& aFrames, const TLayoutCase& aLayout,
                                  std::initializer_list<int32_t> aThreads = {1})
{
    const TBitmap median = ReferenceMedian(Pointers(aFrames));
    const TBitmap average = ReferenceAverage(Pointers(aFrames));
    for (bgs::TIsa isa : SupportedIsas())
        for (int32_t threads : aThreads) {
            SCOPED_TRACE(testing::Message() << bgs::IsaName(isa) << ", threads " << threads);
            EXPECT_EQ(DifferingBytes(EngineBuild(aFrames, aLayout, TMethod::Median, isa, threads), median), 0);
            EXPECT_EQ(DifferingBytes(EngineBuild(aFrames, aLayout, TMethod::Average, isa, threads), average), 0);
        }
}

} // namespace

TEST(BGSEngine, MatchesTheReferenceForEveryNetworkSizeLayoutAndWidth)
{
    // 1 and 5 pixels are narrower than any vector; 23 and 67 leave partial vectors.
    for (const TLayoutCase& layout : kLayouts)
        for (int width : {1, 5, 23, 67})
            for (int n = 1; n <= 64; ++n) {
                SCOPED_TRACE(testing::Message() << "format " << int(layout.Format) << ", width " << width << ", n " << n);
                ExpectEngineMatchesReference(RandomFrames(n, width, 3, layout.Format, unsigned(n * 1000 + width)),
                                             layout);
            }
}

TEST(BGSEngine, MatchesTheReferenceForManyFrames)
{
    // Radix select beyond the networks, in strips that narrow as the count grows; byte
    // counts widened past 255 frames and 16-bit sums gathered past 257. Rows of 5 pixels
    // are narrower than a vector in most layouts; rows of 32 are one short run of whole
    // vectors, whose 32-bit pixels are counted without their fourth bytes.
    for (const TLayoutCase& layout : kLayouts)
        for (int width : {5, 32, 101})
            for (int n : {65, 66, 101, 128, 129, 254, 255, 256, 257, 258, 300, 513, 514, 1025}) {
                SCOPED_TRACE(testing::Message() << "format " << int(layout.Format) << ", width " << width << ", n "
                                                << n);
                ExpectEngineMatchesReference(RandomFrames(n, width, 2, layout.Format, unsigned(n)), layout);
            }
}

TEST(BGSEngine, LongRowsOfManyFramesGoThroughTilesThatEndAtTheRowsEnd)
{
    // Rows of several runs per frame, whose last run overlaps the one before; 128 frames
    // are the most that take runs, 129 the first that take none.
    for (const TLayoutCase& layout : kLayouts)
        for (int n : {65, 101, 128, 129, 255}) {
            SCOPED_TRACE(testing::Message() << "format " << int(layout.Format) << ", n " << n);
            ExpectEngineMatchesReference(RandomFrames(n, 1031, 2, layout.Format, unsigned(n) + 31u), layout);
        }
}

TEST(BGSEngine, NarrowValueRangesHitTiesAndEqualValues)
{
    // Few distinct values: many equal neighbours around the median, and averages
    // that land exactly on halves.
    for (int n : {2, 4, 6, 25, 26, 100, 260}) {
        std::vector<TBitmap> frames = RandomFrames(n, 37, 2, TPixelFormat::BGRA, unsigned(n) + 7u);
        for (TBitmap& f : frames)
            for (int y = 0; y < f.Height(); ++y)
                for (int b = 0; b < f.Width() * 4; ++b)
                    f.ScanLine(y)[b] = uint8_t(127 + (f.ScanLine(y)[b] & 1) + (n % 3 == 0 ? 128 * (b & 1) : 0));
        SCOPED_TRACE(testing::Message() << "n " << n);
        ExpectEngineMatchesReference(frames, kLayouts[0]);
    }
}

TEST(BGSEngine, RowsLongerThanOneSumChunkAndSaturatedBytes)
{
    // Rows of several thousand bytes are summed in chunks; bytes of 255 in up to 256
    // frames take the 16-bit sums to their limit.
    for (const TLayoutCase& layout : kLayouts)
        for (int n : {1, 3, 6, 255, 256}) {
            SCOPED_TRACE(testing::Message() << "format " << int(layout.Format) << ", n " << n);
            std::vector<TBitmap> frames = RandomFrames(n, 2333, 2, layout.Format, unsigned(n) + 99u);
            if (n >= 255)
                for (size_t i = 1; i < frames.size(); ++i)
                    for (int y = 0; y < frames[i].Height(); ++y)
                        std::memset(frames[i].ScanLine(y), 0xFF, frames[i].Pitch());
            ExpectEngineMatchesReference(frames, layout);
        }
}

TEST(BGSEngine, BeyondSixteenBitCountsTheExactPlainPathTakesOver)
{
    std::vector<TBitmap> frames = RandomFrames(65537, 2, 1, TPixelFormat::BGRA, 5u);
    ExpectEngineMatchesReference(frames, kLayouts[0], {1});
}

TEST(BGSEngine, SharesRowsAcrossThreadsWithTheSameResult)
{
    // Large enough for the engine to hand rows to its workers.
    for (int n : {25, 101})
        for (const TLayoutCase& layout : kLayouts) {
            SCOPED_TRACE(testing::Message() << "format " << int(layout.Format) << ", n " << n);
            ExpectEngineMatchesReference(RandomFrames(n, 161, 97, layout.Format, unsigned(n) * 3u), layout,
                                         {1, 2, 3, 0});
        }
}

TEST(BGSEngine, WritesOnlyTheRowsOfItsBand)
{
    std::vector<TBitmap> frames = RandomFrames(9, 33, 20, TPixelFormat::BGR, 11u);
    TBitmap dst(33, 20, TPixelFormat::BGR);
    bgs::TBuildJob job = JobOver(frames, bgs::TLayout::Bgr24, dst);
    bgs::MedianRows(job, 5, 12);
    const TBitmap expected = ReferenceMedian(Pointers(frames));
    for (int y = 0; y < 20; ++y)
        for (int b = 0; b < 33 * 3; ++b)
            ASSERT_EQ(dst.ScanLine(y)[b], y >= 5 && y < 12 ? expected.ScanLine(y)[b] : 0) << y << " " << b;
}

TEST(BGSEngine, HighwayFramesMatchTheReferenceInEverySet)
{
    std::vector<TBitmap> frames = LoadHighwayFrames();
    if (frames.empty())
        GTEST_SKIP() << "../shared/data is absent";
    ExpectEngineMatchesReference(frames, kLayouts[0], {1, 0});
}

TEST(BGSEngine, ParallelForCoversEveryIndexOnceAlsoUnderConcurrentCallers)
{
    for (int32_t threads : {1, 2, 4})
        for (int32_t count : {1, 2, 3, 7, 100, 1081}) {
            std::vector<std::atomic<int>> hits(count);
            bgs::ParallelFor(count, threads, [&](int32_t a, int32_t b) {
                ASSERT_LE(a, b);
                for (int32_t i = a; i < b; ++i)
                    ++hits[i];
            });
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(hits[i], 1) << "threads " << threads << ", count " << count << ", index " << i;
        }
    // A second caller while the pool is busy runs on its own thread, still complete.
    std::atomic<long> total{0};
    auto caller = [&] {
        for (int round = 0; round < 200; ++round)
            bgs::ParallelFor(64, 2, [&](int32_t a, int32_t b) { total += b - a; });
    };
    std::thread other(caller);
    caller();
    other.join();
    EXPECT_EQ(total, 2 * 200 * 64);
}

namespace {

class BGSEngineBuilder : public ::testing::Test {
protected:
    void SetUp() override { ResetBGSManager(); }
    void TearDown() override { ResetBGSManager(); }
};

} // namespace

TEST_F(BGSEngineBuilder, ProgressComesFromTheCallingThreadInBandOrder)
{
    std::vector<TBitmap> frames = RandomFrames(9, 300, 250, TPixelFormat::BGRA, 3u);
    for (TBitmap& f : frames)
        RastBGSManager->AddFrame(&f, 0, TBGSMethod::bmMedian);
    std::vector<int> percents;
    bool otherThread = false;
    const std::thread::id self = std::this_thread::get_id();
    RastBGSManager->SetOnRunningProgress([&](const QString&, uint8_t p, uint32_t*) {
        otherThread |= std::this_thread::get_id() != self;
        percents.push_back(p);
    });
    ASSERT_TRUE(RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian));
    EXPECT_FALSE(otherThread);
    EXPECT_EQ(percents, (std::vector<int>{0, 40, 80, 0}));
    EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), ReferenceMedian(Pointers(frames))), 0);
}

TEST_F(BGSEngineBuilder, IncrementalBuildsChainTheReducedBackground)
{
    // Builds at frames 5, 10 and 12; each takes the previous background as one frame.
    RastBGSManager->SetSamplingFrameCount(12);
    for (TBGSMethod method : {TBGSMethod::bmMedian, TBGSMethod::bmAverage}) {
        RastBGSManager->ClearHistryFrames();
        std::vector<TBitmap> frames = RandomFrames(12, 70, 9, TPixelFormat::BGRA, 21u);
        std::vector<TBitmap> expected;
        std::vector<const TBitmap*> pending;
        for (int i = 0; i < 12; ++i) {
            RastBGSManager->AddFrame(&frames[i], 5, method);
            pending.push_back(&frames[i]);
            if (i + 1 == 5 || i + 1 == 10 || i + 1 == 12) {
                expected.push_back(method == TBGSMethod::bmMedian ? ReferenceMedian(pending)
                                                                  : ReferenceAverage(pending));
                pending = {&expected.back()};
            }
        }
        EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), expected.back()), 0) << int(method);
    }
}
