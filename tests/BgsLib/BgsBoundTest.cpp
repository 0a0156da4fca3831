// The bounded engine against the in-memory one and the plain references: frame counts
// around the byte and 16-bit limits, every layout, odd widths, both methods, budgets
// that force bands and several passes, coverage, and the chooser's decisions.
#include "BGSReference.h"
#include "BgsBitmapSource.h"
#include "BgsBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>
#include <utility>

namespace {

// The layouts tested: 4-byte, 3-byte and 1-byte pixels.
constexpr TPixelFormat kFormats[] = {TPixelFormat::BGRA, TPixelFormat::BGR, TPixelFormat::A};

// The pointers stay valid only while aFrames is neither resized nor destroyed.
std::vector<const TBitmap*> Pointers(const std::vector<TBitmap>& aFrames)
{
    std::vector<const TBitmap*> p;
    for (const TBitmap& f : aFrames)
        p.push_back(&f);
    return p;
}

// Sets only the engine and the memory budget on default options; a budget of 0, as these tests use
// it, stands for the default, which the comments below expect to give one band.
TBgsBuildReport Build(TBgsFrameSource& aSource, TBGSMethod aMethod, TBgsEngine aEngine, int64_t aBudget,
                      TBitmap& aOut, QStringList* aLog = nullptr)
{
    TBgsBuildOptions options;
    options.Engine = aEngine;
    options.MemoryBudget = aBudget;
    // The handler captures the list pointer by value and appends each output line to it.
    if (aLog)
        options.OnOutputLogInfo = [aLog](const QString& aLine) { *aLog << aLine; };
    return BuildBackground(aSource, aMethod, options, aOut);
}

// A still scene with a little noise and, in a few frames, something passing by.
std::vector<TBitmap> StillFrames(int aCount, int aWidth, int aHeight, TPixelFormat aFormat, unsigned aSeed,
                                 bool aRandomFourth)
{
    // Frame 0 is random and serves as the scene; for each later byte, about one time in eight, a
    // fresh random value is drawn, otherwise the scene byte plus a step from -3 to +3 clamped to
    // 0..255.
    std::mt19937 rng(aSeed);
    std::vector<TBitmap> frames = RandomFrames(1, aWidth, aHeight, aFormat, aSeed);
    const int rowBytes = aWidth * BitmapStorageBytes(aFormat);
    for (int i = 1; i < aCount; ++i) {
        frames.emplace_back(aWidth, aHeight, aFormat);
        for (int y = 0; y < aHeight; ++y)
            for (int b = 0; b < rowBytes; ++b) {
                const int scene = frames.front().ScanLine(y)[b];
                const int value = rng() % 8 == 0 ? int(rng() % 256) : std::clamp(scene + int(rng() % 7) - 3, 0, 255);
                frames.back().ScanLine(y)[b] = uint8_t(value);
            }
    }
    // Without a random fourth byte every BGRA frame's fourth byte is 0xFF, so the median's fourth
    // byte is the same whichever frame supplies it.
    if (!aRandomFourth && aFormat == TPixelFormat::BGRA)
        for (TBitmap& f : frames)
            for (int y = 0; y < aHeight; ++y)
                for (int x = 0; x < aWidth; ++x)
                    f.ScanLine(y)[4 * x + 3] = 0xFF;
    return frames;
}

// Announces two frames however many it yields, so the engine sizes its work for a short input and
// then meets many more frames.
class TUnderstatedSource : public TBgsBitmapSource {
public:
    using TBgsBitmapSource::TBgsBitmapSource;
    int64_t ExpectedFrames() const override { return 2; }
};

// Hands every frame over as a decoder's source does (a copy made for the call), so that
// the engine counts it where it is, and checks that each one comes back.
class THandingSource : public TBgsBitmapSource {
public:
    using TBgsBitmapSource::TBgsBitmapSource;
    // Remembers the frame just returned so TakeCurrent can copy it; each copy handed out raises
    // FOut and each non-null frame given back lowers it, so a nonzero Out after a build means
    // frames were not returned.
    const TBitmap* Next() override { return FLast = TBgsBitmapSource::Next(); }
    std::unique_ptr<TBitmap> TakeCurrent() override
    {
        // FLast is cleared once taken, so a second TakeCurrent for the same frame returns null and
        // a frame is handed out at most once.
        if (!FLast)
            return nullptr;
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(FLast);
        FLast = nullptr;
        ++FOut;
        return copy;
    }
    void GiveBack(std::unique_ptr<TBitmap> aFrame) override
    {
        if (aFrame)
            --FOut;
    }
    int64_t Out() const { return FOut; }

private:
    const TBitmap* FLast = nullptr;
    int64_t FOut = 0;
};

// For both methods and for a source that keeps its bitmaps or one that hands copies over, the
// bounded engine must equal the in-memory engine and the plain reference byte for byte, report
// every frame and return every frame it took.
void ExpectBoundedMatches(const std::vector<TBitmap>& aFrames, int64_t aBudget, bool aKnownLength = true)
{
    for (TBGSMethod method : {TBGSMethod::bmMedian, TBGSMethod::bmAverage})
        for (bool handOver : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "method " << int(method) << ", budget " << aBudget << ", handed over " << handOver);
            TBgsBitmapSource kept(Pointers(aFrames), {}, aKnownLength);
            THandingSource handing(Pointers(aFrames), {}, aKnownLength);
            // The cast gives both branches a common base type so the conditional can pick either
            // source.
            TBgsFrameSource& source = handOver ? static_cast<TBgsFrameSource&>(handing) : kept;
            TBitmap memory, bounded;
            ASSERT_TRUE(Build(kept, method, TBgsEngine::Memory, 0, memory).Ok);
            const TBgsBuildReport report = Build(source, method, TBgsEngine::Bounded, aBudget, bounded);
            ASSERT_TRUE(report.Ok) << qPrintable(report.Error);
            // Checked for both sources; the kept source hands nothing over, so its count stays 0
            // by construction.
            EXPECT_EQ(handing.Out(), 0) << "frames kept after the build";
            EXPECT_EQ(report.Frames, int64_t(aFrames.size()));
            // Only the median is expected to split into more than one band under a nonzero budget.
            if (aBudget > 0 && method == TBGSMethod::bmMedian) {
                EXPECT_GT(report.Bands, 1);
            }
            EXPECT_EQ(DifferingBytes(bounded, memory), 0);
            const TBitmap reference = method == TBGSMethod::bmMedian ? ReferenceMedian(Pointers(aFrames))
                                                                     : ReferenceAverage(Pointers(aFrames));
            EXPECT_EQ(DifferingBytes(bounded, reference), 0);
        }
}

} // namespace

TEST(BgsBounded, MatchesTheInMemoryEngineForEveryCountLayoutAndBudget)
{
    // 13 x 7: odd rows that do not fill a 64-lane strip; the small budgets force bands
    // of a few rows (the median's counts take 42 bytes a lane), the default one band.
    for (TPixelFormat format : kFormats)
        for (int n : {1, 2, 3, 255, 256, 257, 1000})
            for (int64_t budget : {int64_t(0), int64_t(format == TPixelFormat::A ? 4000 : 9000)}) {
                SCOPED_TRACE(testing::Message() << "format " << int(format) << ", n " << n);
                // The seed mixes n and the format, so each combination gets its own data.
                ExpectBoundedMatches(RandomFrames(n, 13, 7, format, unsigned(n * 7 + int(format))), budget);
            }
    // Rows without padding are counted in place, up to a strip the frames end inside; in bands, copied.
    for (TPixelFormat format : {TPixelFormat::BGR, TPixelFormat::A})
        for (int n : {3, 256}) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", n " << n << ", 12 wide");
            // The same seed is used for both calls, so both budgets see identical frames.
            ExpectBoundedMatches(RandomFrames(n, 12, 7, format, unsigned(n * 5 + int(format))), 0);
            ExpectBoundedMatches(RandomFrames(n, 12, 7, format, unsigned(n * 5 + int(format))),
                                 format == TPixelFormat::A ? 4000 : 9000);
        }
}

// 70000 frames exceed 65535, the largest 16-bit count, so exact results show the counts widened in
// time; 3 by 2 frames keep the run short.
TEST(BgsBounded, CountsPastSixteenBitsStayExact)
{
    for (TPixelFormat format : kFormats) {
        SCOPED_TRACE(testing::Message() << "format " << int(format));
        ExpectBoundedMatches(RandomFrames(70000, 3, 2, format, 70000u + unsigned(format)), 0);
    }
    // Announced as 2 frames: the counts start at 16 bits and widen within the pass.
    const std::vector<TBitmap> frames = RandomFrames(70000, 3, 2, TPixelFormat::BGR, 7u);
    TUnderstatedSource source(Pointers(frames));
    TBitmap out;
    const TBgsBuildReport report = Build(source, TBGSMethod::bmMedian, TBgsEngine::Bounded, 0, out);
    ASSERT_TRUE(report.Ok) << qPrintable(report.Error);
    EXPECT_EQ(DifferingBytes(out, ReferenceMedian(Pointers(frames))), 0);
}

TEST(BgsBounded, AStillSceneNeedsOnePassAndTheFourthByteComesFromTheMiddleFrame)
{
    // Each case sets whether the source announces its length, whether the fourth bytes vary, and
    // how many passes the median is expected to take.
    struct TCase {
        bool KnownLength;
        bool RandomFourth;
        int32_t Passes;
    };
    // Without the length the middle frame is only known after the pass; its fourth
    // bytes then take one more, unless every frame's fourth bytes are the same.
    for (const TCase& c : {TCase{true, true, 1}, TCase{false, false, 1}, TCase{false, true, 2}})
        for (int n : {9, 40, 301}) {
            SCOPED_TRACE(testing::Message() << "known " << c.KnownLength << ", random fourth " << c.RandomFourth
                                            << ", n " << n);
            // A still scene lets one counting pass settle every colour channel, so only the fourth
            // bytes can need another pass.
            const std::vector<TBitmap> frames = StillFrames(n, 31, 9, TPixelFormat::BGRA, unsigned(n), c.RandomFourth);
            TBgsBitmapSource source(Pointers(frames), {}, c.KnownLength);
            TBitmap bounded;
            QStringList log;
            const TBgsBuildReport report = Build(source, TBGSMethod::bmMedian, TBgsEngine::Bounded, 0, bounded, &log);
            ASSERT_TRUE(report.Ok);
            EXPECT_EQ(report.Passes, c.Passes) << qPrintable(log.join('\n'));
            EXPECT_EQ(DifferingBytes(bounded, ReferenceMedian(Pointers(frames))), 0);
        }
}

TEST(BgsBounded, ValuesFarFromTheFirstFramesAreFoundInOneMorePass)
{
    // Column 0 changes for good after the first batch's estimate: those few lanes get a
    // full count of their own in the second pass; the rest are known after the first.
    for (TPixelFormat format : kFormats) {
        SCOPED_TRACE(testing::Message() << "format " << int(format));
        std::vector<TBitmap> frames = StillFrames(120, 31, 9, format, 17u, false);
        const int bpp = BitmapStorageBytes(format);
        // From frame 30 on, the first min(bpp, 3) bytes of each row, column 0's colour channels,
        // rise by 100 with wraparound in uint8_t, so 90 of the 120 frames move that column's
        // median away from the early estimate.
        for (size_t i = 30; i < frames.size(); ++i)
            for (int y = 0; y < 9; ++y)
                for (int b = 0; b < std::min(bpp, 3); ++b)
                    frames[i].ScanLine(y)[b] = uint8_t(frames[i].ScanLine(y)[b] + 100);
        TBgsBitmapSource source(Pointers(frames));
        TBitmap bounded;
        QStringList log;
        const TBgsBuildReport report = Build(source, TBGSMethod::bmMedian, TBgsEngine::Bounded, 0, bounded, &log);
        ASSERT_TRUE(report.Ok);
        EXPECT_EQ(report.Passes, 2) << qPrintable(log.join('\n'));
        EXPECT_EQ(DifferingBytes(bounded, ReferenceMedian(Pointers(frames))), 0);
    }
}

// An unannounced length with a 20000-byte budget for 21 by 11 frames forces many bands; the still
// frames add the case where the fourth bytes vary.
TEST(BgsBounded, UnknownLengthAndManyBandsStillExact)
{
    for (TPixelFormat format : kFormats) {
        SCOPED_TRACE(testing::Message() << "format " << int(format));
        ExpectBoundedMatches(RandomFrames(77, 21, 11, format, 5u), 20000, false);
        ExpectBoundedMatches(StillFrames(77, 21, 11, format, 6u, true), 20000, false);
    }
}

namespace {

// Per channel over the covered frames only: index count div 2 / sum rounded half to even;
// channels no frame covers stay 0; the fourth byte of frame n div 2 (median) or 0xFF.
TBitmap ReferenceCovered(const std::vector<TBitmap>& aFrames, const std::vector<TBitmap>& aMasks, TBGSMethod aMethod)
{
    const TBitmap& first = aFrames.front();
    TBitmap out(first.Width(), first.Height(), first.PixelFormat());
    const int bpp = BitmapStorageBytes(first.PixelFormat());
    for (int y = 0; y < first.Height(); ++y)
        for (int x = 0; x < first.Width(); ++x) {
            for (int c = 0; c < (bpp == 1 ? 1 : 3); ++c) {
                std::vector<int> values;
                for (size_t i = 0; i < aFrames.size(); ++i)
                    if (aMasks[i].ScanLine(y)[x])
                        values.push_back(aFrames[i].ScanLine(y)[x * bpp + c]);
                // A channel no frame covers is skipped and keeps the byte out was created with.
                if (values.empty())
                    continue;
                std::sort(values.begin(), values.end());
                long sum = 0;
                for (int v : values)
                    sum += v;
                out.ScanLine(y)[x * bpp + c] = aMethod == TBGSMethod::bmMedian
                                                    ? uint8_t(values[values.size() / 2])
                                                    : uint8_t(std::nearbyint(double(sum) / double(values.size())));
            }
            // The median's fourth byte comes from frame n div 2 of all frames, covered or not; the
            // average leaves it as created.
            if (bpp == 4 && aMethod == TBGSMethod::bmMedian)
                out.ScanLine(y)[x * 4 + 3] = aFrames[aFrames.size() / 2].ScanLine(y)[x * 4 + 3];
        }
    return out;
}

} // namespace

// Masks are random bytes reduced to 0 or 1; a null cover entry stands for a frame with no mask,
// every pixel counted, so the reference is given an all-ones mask in its place. With coverage
// present, even Auto is expected to run the bounded engine.
TEST(BgsBounded, CoverageKeepsUncoveredPixelsOutOfTheCounts)
{
    for (TPixelFormat format : kFormats)
        for (int n : {1, 6, 300}) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", n " << n);
            const std::vector<TBitmap> frames = RandomFrames(n, 19, 5, format, unsigned(n) + 3u);
            std::vector<TBitmap> masks = RandomFrames(n, 19, 5, TPixelFormat::A, unsigned(n) + 4u);
            // Column 0 is covered only by the second frame, which has no mask at all (all of
            // it counts); column 1 by the first two frames.
            for (size_t i = 0; i < masks.size(); ++i)
                for (int y = 0; y < 5; ++y) {
                    for (int x = 0; x < 19; ++x)
                        masks[i].ScanLine(y)[x] = masks[i].ScanLine(y)[x] & 1;
                    masks[i].ScanLine(y)[0] = 0;
                    masks[i].ScanLine(y)[1] = i == 0;
                }
            std::vector<const TBitmap*> cover = Pointers(masks);
            // With a single frame there is no second frame, so column 0 stays uncovered by every
            // frame.
            if (n > 1) {
                cover[1] = nullptr;
                for (int y = 0; y < 5; ++y)
                    std::fill_n(masks[1].ScanLine(y), 19, uint8_t(1));
            }
            for (TBGSMethod method : {TBGSMethod::bmMedian, TBGSMethod::bmAverage})
                for (int64_t budget : {int64_t(0), int64_t(24000)}) {
                    TBgsBitmapSource source(Pointers(frames), cover);
                    TBitmap bounded;
                    const TBgsBuildReport report = Build(source, method, TBgsEngine::Auto, budget, bounded);
                    ASSERT_TRUE(report.Ok) << qPrintable(report.Error);
                    EXPECT_EQ(report.Engine, TBgsEngine::Bounded);
                    EXPECT_EQ(DifferingBytes(bounded, ReferenceCovered(frames, masks, method)), 0)
                        << "method " << int(method) << ", budget " << budget;
                }
        }
}

TEST(BgsBounded, EveryInstructionSetCountsTheSame)
{
    // Coverage on every other frame takes the kernels' masked paths as well.
    for (bgs::TIsa isa : {bgs::TIsa::Sse2, bgs::TIsa::Avx2, bgs::TIsa::Avx512}) {
        // Instruction sets the machine lacks are skipped rather than failed.
        if (!bgs::IsaSupported(isa))
            continue;
        for (TPixelFormat format : kFormats)
            for (int n : {3, 300}) {
                SCOPED_TRACE(testing::Message() << bgs::IsaName(isa) << ", format " << int(format) << ", n " << n);
                const std::vector<TBitmap> frames = RandomFrames(n, 29, 3, format, unsigned(n) + 11u);
                std::vector<TBitmap> masks = RandomFrames(n, 29, 3, TPixelFormat::A, unsigned(n) + 12u);
                std::vector<const TBitmap*> cover = Pointers(masks);
                // Every even-indexed frame, starting with the first, has no mask, and its
                // reference mask is filled with ones to match.
                for (size_t i = 0; i < masks.size(); i += 2) {
                    cover[i] = nullptr;
                    for (int y = 0; y < 3; ++y)
                        std::fill_n(masks[i].ScanLine(y), 29, uint8_t(1));
                }
                for (TBGSMethod method : {TBGSMethod::bmMedian, TBGSMethod::bmAverage}) {
                    TBgsBitmapSource source(Pointers(frames), cover);
                    TBgsBuildOptions options;
                    options.Isa = isa;
                    options.Engine = TBgsEngine::Bounded; // the first frame has no mask
                    TBitmap out;
                    ASSERT_TRUE(BuildBackground(source, method, options, out).Ok);
                    EXPECT_EQ(DifferingBytes(out, ReferenceCovered(frames, masks, method)), 0) << int(method);
                }
            }
    }
}

// Each frame takes 16 × 8 × 4 = 512 bytes. Auto runs in memory under the default budget or a
// budget of 21 frames, but counts in passes under exactly 20 frames' bytes or when the length is
// unknown; the log must name the engine that ran.
TEST(BgsBounded, TheChooserPicksMemoryWhenTheFramesFitAndSaysWhichRan)
{
    const std::vector<TBitmap> frames = RandomFrames(20, 16, 8, TPixelFormat::BGRA, 9u);
    const int64_t frameBytes = 16 * 8 * 4;
    struct TCase {
        int64_t Budget;
        bool KnownLength;
        TBgsEngine Expected;
        const char* LogWord;
    };
    for (const TCase& c : {TCase{0, true, TBgsEngine::Memory, "in memory"},
                           TCase{21 * frameBytes, true, TBgsEngine::Memory, "in memory"},
                           TCase{20 * frameBytes, true, TBgsEngine::Bounded, "pass"},
                           TCase{0, false, TBgsEngine::Bounded, "pass"}}) {
        SCOPED_TRACE(testing::Message() << "budget " << c.Budget << ", known " << c.KnownLength);
        TBgsBitmapSource source(Pointers(frames), {}, c.KnownLength);
        TBitmap out;
        QStringList log;
        const TBgsBuildReport report = Build(source, TBGSMethod::bmMedian, TBgsEngine::Auto, c.Budget, out, &log);
        ASSERT_TRUE(report.Ok);
        EXPECT_EQ(report.Engine, c.Expected);
        EXPECT_TRUE(log.join('\n').contains(QLatin1String(c.LogWord))) << qPrintable(log.join('\n'));
        EXPECT_EQ(DifferingBytes(out, ReferenceMedian(Pointers(frames))), 0);
    }
}

namespace {

// Announces fewer frames than it yields, as a video whose container lies.

} // namespace

namespace {

// Gives every aEvery-th frame as a picture of aBytes, as a decoder keeps a video's frames,
// expanded in bands of aRowStep rows; KeepPictures is honoured, and taken pictures are counted.
class TPictureSource : public TBgsBitmapSource {
public:
    TPictureSource(std::vector<const TBitmap*> aFrames, int32_t aRowStep, int aEvery = 2, int64_t aBytes = 1,
                   int64_t aAnnouncedBytes = 0)
        : TBgsBitmapSource(aFrames), FFrames(std::move(aFrames)), FRowStep(aRowStep), FEvery(aEvery),
          FBytes(aBytes), FAnnouncedBytes(aAnnouncedBytes)
    {
    }
    const TBitmap* Next() override
    {
        const TBitmap* frame = TBgsBitmapSource::Next();
        // Only while KeepPictures is on, every aEvery-th frame read is offered as a picture: with
        // aEvery 2, reads 1, 3, 5 after the switch (counting from 0). The index restarts at each
        // KeepPictures call and advances only for frames read while it is on.
        FCurrent = frame && FKeep && (FIndex++ % FEvery == size_t(FEvery - 1)) ? frame : nullptr;
        return frame;
    }
    // The size per picture announced to the chooser, 0 by default; it may differ from what Bytes
    // reports later.
    int64_t PictureBytes() const override { return FAnnouncedBytes; }
    void KeepPictures(bool aOn) override
    {
        FKeep = aOn;
        FIndex = 0;
    }
    // std::exchange hands the pending frame to the picture and clears it, so each offered frame is
    // taken once and counted in FTaken.
    std::unique_ptr<TBgsPicture> TakePicture() override
    {
        if (!FCurrent)
            return nullptr;
        ++FTaken;
        return std::make_unique<TRows>(std::exchange(FCurrent, nullptr), FRowStep, FBytes);
    }
    int64_t Taken() const { return FTaken; }

private:
    class TRows : public TBgsPicture {
    public:
        TRows(const TBitmap* aFrame, int32_t aStep, int64_t aBytes) : FFrame(aFrame), FStep(aStep), FBytes(aBytes) {}
        int32_t Width() const override { return FFrame->Width(); }
        int32_t Height() const override { return FFrame->Height(); }
        int32_t RowStep() const override { return FStep; }
        // Copies rows aY0 up to aY1 into aRows at aPitch bytes a row; the expectation checks that
        // every band asked for starts on a multiple of the row step.
        bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const override
        {
            EXPECT_EQ(aY0 % FStep, 0);
            for (int32_t y = aY0; y < aY1; ++y)
                std::memcpy(aRows + int64_t(y - aY0) * aPitch, FFrame->ScanLine(y),
                            size_t(FFrame->Width()) * BitmapStorageBytes(FFrame->PixelFormat()));
            return true;
        }
        // The picture's actual size, which the chooser only learns while reading.
        int64_t Bytes() const override { return FBytes; }

    private:
        const TBitmap* FFrame;
        int32_t FStep;
        int64_t FBytes;
    };

    std::vector<const TBitmap*> FFrames;
    int32_t FRowStep;
    int FEvery;
    int64_t FBytes;
    int64_t FAnnouncedBytes;
    bool FKeep = false;
    size_t FIndex = 0;
    const TBitmap* FCurrent = nullptr;
    int64_t FTaken = 0;
};

} // namespace

TEST(BgsBounded, PicturesKeptBesideBitmapsBuildTheSameBackground)
{
    // Heights that bands of 2 and 3 rows do not divide, and more than one progress chunk.
    for (TPixelFormat format : kFormats)
        for (const auto& [count, height, step] : {std::tuple{1, 5, 2}, std::tuple{7, 131, 2}, std::tuple{64, 7, 3}, std::tuple{3, 205, 3}})
            for (TBGSMethod method : {TBGSMethod::bmMedian, TBGSMethod::bmAverage}) {
                SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << count << " frames, height "
                                                << height << ", method " << int(method));
                const std::vector<TBitmap> frames = RandomFrames(count, 13, height, format, unsigned(count + height));
                // Every second frame after the first becomes a picture expanded in bands of 2 or 3
                // rows, so the in-memory engine mixes pictures with ordinary bitmaps.
                TPictureSource source(Pointers(frames), step);
                TBitmap out;
                QStringList log;
                const TBgsBuildReport report = Build(source, method, TBgsEngine::Memory, 0, out, &log);
                ASSERT_TRUE(report.Ok) << qPrintable(report.Error);
                // The first frame was read before the engine asked for pictures.
                EXPECT_EQ(source.Taken(), (count - 1) / 2);
                if (count > 1) {
                    // For 7 frames, the six read after the switch yield pictures at reads 1, 3 and
                    // 5, so (7 - 1) / 2 = 3 are taken and the log reports 3 kept compact.
                    EXPECT_TRUE(log.join('\n').contains(QStringLiteral("(%1 kept compact)").arg((count - 1) / 2)));
                }
                const TBitmap reference = method == TBGSMethod::bmMedian ? ReferenceMedian(Pointers(frames))
                                                                         : ReferenceAverage(Pointers(frames));
                EXPECT_EQ(DifferingBytes(out, reference), 0);
            }
}

TEST(BgsBounded, TheChooserReckonsWithPicturesAndCountsWhenTheyHoldMore)
{
    // 100 frames that fit the budget only as pictures of a quarter of their bytes.
    const std::vector<TBitmap> frames = RandomFrames(100, 16, 8, TPixelFormat::BGRA, 12u);
    const int64_t frameBytes = 16 * 8 * 4, budget = 50 * frameBytes;
    struct TCase {
        int64_t Announced, Actual;
        TBgsEngine Expected;
    };
    // 100 quarter-frame pictures take 25 frames' bytes, inside the 50-frame budget, so memory is
    // chosen only when both the announced and actual sizes are a quarter; pictures found full size
    // while reading, or no announced size, lead to counting.
    for (const TCase& c : {TCase{frameBytes / 4, frameBytes / 4, TBgsEngine::Memory},
                           TCase{frameBytes / 4, frameBytes, TBgsEngine::Bounded}, // found out while reading
                           TCase{0, frameBytes / 4, TBgsEngine::Bounded}}) {
        SCOPED_TRACE(testing::Message() << "announced " << c.Announced << ", actual " << c.Actual);
        TPictureSource source(Pointers(frames), 2, 1, c.Actual, c.Announced);
        TBitmap out;
        const TBgsBuildReport report = Build(source, TBGSMethod::bmMedian, TBgsEngine::Auto, budget, out);
        ASSERT_TRUE(report.Ok) << qPrintable(report.Error);
        EXPECT_EQ(report.Engine, c.Expected);
        EXPECT_EQ(DifferingBytes(out, ReferenceMedian(Pointers(frames))), 0);
    }
}

TEST(BgsBounded, MoreFramesThanAnnouncedSwitchToCountingWithTheSameResult)
{
    // 200 frames of 128 bytes outgrow 12,000 bytes; the counts of one row fit them.
    const std::vector<TBitmap> frames = RandomFrames(200, 10, 4, TPixelFormat::BGR, 4u);
    // The source announces only two frames, so the choice made at the start must change once the
    // frames outgrow the budget.
    TUnderstatedSource source(Pointers(frames));
    TBitmap out;
    const TBgsBuildReport report = Build(source, TBGSMethod::bmMedian, TBgsEngine::Auto, 12000, out);
    ASSERT_TRUE(report.Ok) << qPrintable(report.Error);
    EXPECT_EQ(report.Engine, TBgsEngine::Bounded);
    EXPECT_EQ(DifferingBytes(out, ReferenceMedian(Pointers(frames))), 0);
}

// An empty source fails under Auto; three 4000-wide BGRA frames, whose single row alone holds
// 16000 bytes, fail under a 1000-byte bounded budget with an error saying it is too small.
TEST(BgsBounded, RefusesWhatItCannotBuild)
{
    TBgsBitmapSource empty({});
    TBitmap out;
    EXPECT_FALSE(Build(empty, TBGSMethod::bmMedian, TBgsEngine::Auto, 0, out).Ok);
    const std::vector<TBitmap> frames = RandomFrames(3, 4000, 2, TPixelFormat::BGRA, 1u);
    TBgsBitmapSource source(Pointers(frames));
    const TBgsBuildReport report = Build(source, TBGSMethod::bmMedian, TBgsEngine::Bounded, 1000, out);
    EXPECT_FALSE(report.Ok);
    EXPECT_TRUE(report.Error.contains(QLatin1String("too small"))) << qPrintable(report.Error);
}

// The bounded engine on the highway sequence when the data exists; the number of passes is
// recorded as a test property and the build log printed for inspection.
TEST(BgsBounded, HighwayFramesMatchTheReference)
{
    std::vector<TBitmap> frames = LoadHighwayFrames();
    if (frames.empty())
        GTEST_SKIP() << "../shared/data is absent";
    TBgsBitmapSource source(Pointers(frames));
    TBitmap out;
    QStringList log;
    const TBgsBuildReport report = Build(source, TBGSMethod::bmMedian, TBgsEngine::Bounded, 0, out, &log);
    ASSERT_TRUE(report.Ok);
    EXPECT_EQ(DifferingBytes(out, ReferenceMedian(Pointers(frames))), 0);
    RecordProperty("passes", report.Passes);
    std::printf("%s\n", qPrintable(log.join('\n')));
}
