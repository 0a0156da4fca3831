#include "M2dManage.h"
#include "M2dQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(M2dRound, HalvesGoToTheEvenNeighbourAndOutOfRangeIsNotWrapped)
{
    const struct {
        double in;
        int32_t out;
    } cases[] = {{2.5, 2},          {3.5, 4},         {-0.5, 0},         {-1.5, -2},       {0.49999999, 0},
                 {-2.6, -3},        {1e20, INT32_MIN}, {-1e20, INT32_MIN}, {4294967301.0, INT32_MIN},
                 {std::numeric_limits<double>::quiet_NaN(), INT32_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(M2dRound(c.in), c.out) << c.in;
}

TEST(M2dQueryer, ToleranceIsAbsoluteOneE8)
{
    EXPECT_TRUE(TM2dQueryer::IsEqual_Float(0.0, 1e-8));
    EXPECT_TRUE(TM2dQueryer::IsEqual_Float(1.0, 1.000000005));
    EXPECT_FALSE(TM2dQueryer::IsEqual_Float(0.0, 2e-8));
    EXPECT_FALSE(TM2dQueryer::IsEqual_Float(1.0001, 1.0));
}

TEST(M2dManager, RotationTurnsPositiveAnglesFromXTowardY)
{
    const TFPoint p = TM2dManager::RotateXY_Degree(1, 1, 2, 1, 90);
    EXPECT_NEAR(p.X, 1, 1e-12);
    EXPECT_NEAR(p.Y, 2, 1e-12);
    const TFPoint q = TM2dManager::RotateXY_Radian(0, 0, 1, 0, M_PI);
    EXPECT_NEAR(q.X, -1, 1e-12);
    EXPECT_NEAR(q.Y, 0, 1e-12);
}

TEST(M2dManager, RotatedRectangleKeepsTheLargerYOnTop)
{
    const TFRect r = TM2dManager::RotateRect_Degree(0, 0, {0, 0, 4, 2}, 90);
    EXPECT_NEAR(r.Left, -2, 1e-12);
    EXPECT_NEAR(r.Right, 0, 1e-12);
    EXPECT_NEAR(r.Top, 4, 1e-12);
    EXPECT_NEAR(r.Bottom, 0, 1e-12);
}

TEST(M2dManager, DegreesAreBroughtIntoZeroTo360)
{
    const struct {
        double in, out;
    } cases[] = {{0, 0}, {360, 0}, {725, 5}, {-30, 330}, {-720, 0}, {359.5, 359.5}, {36010, 10}, {1e9 + 10, 290}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TM2dManager::RegularDegree_Float(c.in), c.out) << c.in;
    const double tiny = TM2dManager::RegularDegree_Float(-1e-20);
    EXPECT_GE(tiny, 0.0);
    EXPECT_LT(tiny, 360.0);
}

TEST(M2dManager, RectanglesAreOrderedAndPointsRounded)
{
    EXPECT_EQ(TM2dManager::Regular_TRect({5, 9, 1, 2}), (TRect{1, 2, 5, 9}));
    EXPECT_EQ(TM2dManager::Regular_TRect({1, 2, 5, 9}), (TRect{1, 2, 5, 9}));
    EXPECT_EQ(TM2dManager::TFPoint_To_TPoint(TM2dManager::FPoint(2.5, -3.5)), (TPoint{2, -4}));
}
