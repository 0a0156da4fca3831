// The counting state: two halves of the frames counted apart and merged give the
// background of all frames, pass after pass; and its plans stay within their budget.
#include "BGSReference.h"
#include "BgsBatch.h"
#include "BgsBoundEngine.h"
#include "BgsCounts.h"

#include <gtest/gtest.h>

namespace {

// Counts frames aFirst up to, but not including, aLast, one batch at a time: each full batch is
// added to aCounts and then cleared so it can fill again.
void CountFrames(bgsb::TBgsCounts& aCounts, const std::vector<TBitmap>& aFrames, size_t aFirst, size_t aLast,
                 bgs::TLayout aLayout)
{
    // The batch takes its size from the first frame, so aFrames must not be empty even when the
    // range is.
    const TBitmap& shape = aFrames.front();
    bgsb::TBgsBatch batch(aLayout, shape.Width(), 0, shape.Height(), 7);
    for (size_t i = aFirst; i < aLast; ++i) {
        batch.Add(aFrames[i], nullptr, 1);
        if (batch.Full()) {
            aCounts.Add(batch, 1, bgs::TIsa::Auto);
            batch.Clear();
        }
    }
    // This flushes the rest of the frames. It also runs when the last batch was just cleared or
    // the range was empty, so Add must accept an empty batch.
    aCounts.Add(batch, 1, bgs::TIsa::Auto);
}

} // namespace

TEST(BgsCounts, TwoHalvesMergedGiveTheBackgroundOfAllFrames)
{
    struct TCase {
        TPixelFormat Format;
        bgs::TLayout Layout;
    };
    for (const TCase& c : {TCase{TPixelFormat::BGRA, bgs::TLayout::Bgra32}, TCase{TPixelFormat::BGR, bgs::TLayout::Bgr24},
                           TCase{TPixelFormat::A, bgs::TLayout::Gray8}})
        for (TBGSMethod method : {TBGSMethod::bmMedian, TBGSMethod::bmAverage})
            for (int n : {2, 31, 300, 70000}) {
                if (n == 70000 && c.Format != TPixelFormat::BGR)
                    continue; // two halves in 16-bit counts whose sum needs 32 bits: one layout shows it
                SCOPED_TRACE(testing::Message() << "format " << int(c.Format) << ", method " << int(method) << ", n " << n);
                const std::vector<TBitmap> frames = RandomFrames(n, 23, 3, c.Format, unsigned(n) + 40u);
                std::vector<const TBitmap*> all;
                for (const TBitmap& f : frames)
                    all.push_back(&f);
                // Both counts have the same method, layout and size, which Merge requires.
                bgsb::TBgsCounts total(method, c.Layout, 23, 3);
                bgsb::TBgsCounts other(method, c.Layout, 23, 3);
                // Each pass counts both halves again from scratch. Average ends after one pass;
                // the median goes on while PlanNext asks for another pass, for at most three
                // passes.
                for (int pass = 0; pass < 3; ++pass) {
                    // This copies total's current plan into other. Merge refuses counts made under
                    // different plans, so without this every pass after the first would fail at
                    // Merge.
                    other.TakePlan(total);
                    CountFrames(total, frames, 0, n / 2, c.Layout);
                    CountFrames(other, frames, n / 2, n, c.Layout);
                    // With n = 31, total counts frames 0 to 14 and other counts frames 15 to 30,
                    // so after merging total holds all 31.
                    ASSERT_TRUE(total.Merge(other));
                    EXPECT_EQ(total.Frames(), n);
                    total.Resolve();
                    // For the median, this check runs after Resolve, so PlanNext sees the pass
                    // that was just merged.
                    if (method == TBGSMethod::bmAverage || !total.PlanNext())
                        break;
                }
                TBitmap out(23, 3, c.Format);
                total.Write(out.ScanLine(0), out.Pitch());
                // The reference sees every frame at once, so it checks the split-and-merge path
                // against a single count.
                TBitmap expected = method == TBGSMethod::bmMedian ? ReferenceMedian(all) : ReferenceAverage(all);
                // Counts carry no frame order, so the fourth byte is the caller's to set.
                if (c.Format == TPixelFormat::BGRA)
                    for (int y = 0; y < 3; ++y)
                        for (int x = 0; x < 23; ++x)
                            out.ScanLine(y)[4 * x + 3] = expected.ScanLine(y)[4 * x + 3];
                // The result must match exactly, byte for byte; near enough does not pass.
                EXPECT_EQ(DifferingBytes(out, expected), 0);
            }
}

TEST(BgsCounts, MergeRefusesOtherShapesAndPlans)
{
    const std::vector<TBitmap> frames = RandomFrames(9, 8, 2, TPixelFormat::BGR, 2u);
    bgsb::TBgsCounts a(TBGSMethod::bmMedian, bgs::TLayout::Bgr24, 8, 2);
    bgsb::TBgsCounts b(TBGSMethod::bmMedian, bgs::TLayout::Bgr24, 8, 2);
    bgsb::TBgsCounts narrower(TBGSMethod::bmMedian, bgs::TLayout::Bgr24, 7, 2);
    bgsb::TBgsCounts average(TBGSMethod::bmAverage, bgs::TLayout::Bgr24, 8, 2);
    // Only a gets frames. b stays empty, so the final Merge adds no counts and only checks that
    // the two are compatible.
    CountFrames(a, frames, 0, 9, bgs::TLayout::Bgr24);
    // The width differs by one pixel (7 against 8).
    EXPECT_FALSE(a.Merge(narrower));
    EXPECT_FALSE(a.Merge(average));
    a.Resolve();
    // This moves a on to its next pass's plan; the return value is not used here.
    a.PlanNext();
    EXPECT_FALSE(a.Merge(b)); // b still has the first pass's plan
    b.TakePlan(a);
    EXPECT_TRUE(a.Merge(b));
}

TEST(BgsCounts, PlansStayWithinTheBudget)
{
    // Full HD and 4K frames within 64 MiB, 1 GiB and 6 GiB: bands cover every row, and the
    // counts, the batch and the background together never exceed the budget.
    struct TShape {
        int32_t Width, Height;
    };
    for (TShape shape : {TShape{1920, 1080}, TShape{3840, 2160}})
        for (TBGSMethod method : {TBGSMethod::bmMedian, TBGSMethod::bmAverage})
            for (int64_t mib : {64, 1024, 6144})
                for (bool coverage : {false, true}) {
                    SCOPED_TRACE(testing::Message() << shape.Width << " x " << shape.Height << ", method "
                                                    << int(method) << ", " << mib << " MiB, coverage " << coverage);
                    // The budget is given in bytes: 64 << 20 is 67,108,864.
                    const bgsb::TBoundedPlan plan = bgsb::PlanBounded(method, bgs::TLayout::Bgra32, shape.Width,
                                                                      shape.Height, 0, coverage, mib << 20);
                    ASSERT_GT(plan.Bands, 0);
                    // The bands must cover the whole height, but the last band must not lie
                    // entirely below it. For example, 1080 rows with 100 rows per band needs 11
                    // bands: 1100 ≥ 1080 and 1000 < 1080.
                    EXPECT_GE(int64_t(plan.Bands) * plan.BandRows, shape.Height);
                    EXPECT_LT(int64_t(plan.Bands - 1) * plan.BandRows, shape.Height);
                    EXPECT_LE(plan.Bytes, mib << 20);
                    // The batch size must stay within 4 to 255 at every budget, including the
                    // smallest.
                    EXPECT_GE(plan.Batch, 4);
                    EXPECT_LE(plan.Batch, 255);
                }
}
