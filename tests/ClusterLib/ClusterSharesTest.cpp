// Cutting the inputs into shares (every frame in one share, parts of a video meeting end to
// end) and dealing whole inputs out, the biggest first.
#include "ClusterShares.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TBgsInput Image(int i) { return {QStringLiteral("%1.png").arg(i), false}; }
TBgsInput Video(const char* aName) { return {QString::fromLatin1(aName), true}; }
TInputLength Clip(double aFrames, bool aCuttable, double aSeconds)
{
    return {aFrames, aCuttable, 0, aSeconds};
}

// The shares joined again give every input once, in order, a cut video's parts meeting end to end.
void ExpectShares(const TSharePlan& aPlan, const QList<TBgsInput>& aInputs, int aShares)
{
    ASSERT_EQ(aPlan.Shares.size(), aShares);
    int next = 0;
    double from = -kInf;
    for (const QList<TBgsInput>& share : aPlan.Shares)
        for (const TBgsInput& input : share) {
            ASSERT_LT(next, aInputs.size());
            ASSERT_EQ(input.File, aInputs[next].File);
            EXPECT_EQ(input.From, from) << input.File.toStdString();
            ASSERT_LT(input.From, input.To);
            if (std::isfinite(input.To)) {
                from = input.To;
            } else {
                from = -kInf;
                ++next;
            }
        }
    EXPECT_EQ(next, aInputs.size());
}

QList<int> Sizes(const TSharePlan& aPlan)
{
    QList<int> sizes;
    for (const QList<TBgsInput>& share : aPlan.Shares)
        sizes << static_cast<int>(share.size());
    return sizes;
}

TEST(ClusterShares, ImagesAreCutByIndexIntoRunsOfAboutEqualLength)
{
    QList<TBgsInput> inputs;
    for (int i = 0; i < 10; ++i)
        inputs << Image(i);
    const std::vector<TInputLength> lengths(10);
    const TSharePlan plan = CutIntoShares(inputs, lengths, 3);
    ExpectShares(plan, inputs, 3);
    EXPECT_EQ(Sizes(plan), (QList<int>{3, 4, 3}));
    EXPECT_EQ(plan.Frames, 10);
    // More processes than frames: some shares stay empty, no frame is lost.
    const TSharePlan many = CutIntoShares(inputs.mid(0, 2), {{}, {}}, 5);
    ExpectShares(many, inputs.mid(0, 2), 5);
}

TEST(ClusterShares, VideoIsCutAtTimesInProportionToItsFrames)
{
    const QList<TBgsInput> inputs{Video("a.mp4")};
    const TSharePlan plan = CutIntoShares(inputs, {Clip(100, true, 4.0)}, 4);
    ExpectShares(plan, inputs, 4);
    EXPECT_EQ(plan.Shares[1][0].From, 1.0);
    EXPECT_EQ(plan.Shares[3][0].From, 3.0);
    EXPECT_EQ(plan.Frames, 100);
}

TEST(ClusterShares, VideoThatCannotBeCutGoesWholeToTheNearerSide)
{
    // 16 images, then a video of 30 frames that cannot be cut, then 10 images: the middle of
    // the series (frame 28) lies inside the video, nearer its start, so it opens the second share.
    QList<TBgsInput> inputs;
    for (int i = 0; i < 16; ++i)
        inputs << Image(i);
    inputs << Video("b.mkv");
    for (int i = 16; i < 26; ++i)
        inputs << Image(i);
    std::vector<TInputLength> lengths(27);
    lengths[16] = Clip(30, false, 1.2);
    const TSharePlan plan = CutIntoShares(inputs, lengths, 2);
    ExpectShares(plan, inputs, 2);
    EXPECT_EQ(Sizes(plan), (QList<int>{16, 11}));
    // A video that does not say how long it is: the series' length is not known either.
    lengths[16] = Clip(0, false, 0);
    EXPECT_EQ(CutIntoShares(inputs, lengths, 2).Frames, 0);
}

TEST(ClusterShares, WholeInputsAreDealtOutBiggestFirstToTheLeastLoaded)
{
    EXPECT_EQ(DealOut({5, 1, 9, 3, 3}, 2), (std::vector<int>{1, 0, 0, 1, 1}));
    EXPECT_EQ(DealOut({2, 2}, 3), (std::vector<int>{0, 1}));
    EXPECT_EQ(DealOut({4, 4, 4}, 1), (std::vector<int>{0, 0, 0}));
}

TEST(ClusterShares, PlanSurvivesItsBytesAndRefusesOthers)
{
    const QList<TBgsInput> inputs{Image(0), Video("c.mp4")};
    const TSharePlan plan = CutIntoShares(inputs, {{}, Clip(50, true, 2.0)}, 3);
    TSharePlan back;
    ASSERT_TRUE(UnpackPlan(PackPlan(plan), back));
    ASSERT_EQ(back.Shares.size(), 3);
    EXPECT_EQ(back.Frames, plan.Frames);
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(back.Shares[s].size(), plan.Shares[s].size());
        for (int i = 0; i < back.Shares[s].size(); ++i) {
            EXPECT_EQ(back.Shares[s][i].File, plan.Shares[s][i].File);
            EXPECT_EQ(back.Shares[s][i].Video, plan.Shares[s][i].Video);
            EXPECT_EQ(back.Shares[s][i].From, plan.Shares[s][i].From);
            EXPECT_EQ(back.Shares[s][i].To, plan.Shares[s][i].To);
        }
    }
    EXPECT_FALSE(UnpackPlan(QByteArray("\x00\x01", 2), back));
    EXPECT_FALSE(UnpackPlan(PackPlan(plan).left(20), back));
}

} // namespace
