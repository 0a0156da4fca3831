// The common cover and the motion check on transforms worked out by hand.
#include "AlignCheck.h"
#include "AlignCrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

THomography Shifted(double dx, double dy) { return {1, 0, dx, 0, 1, dy, 0, 0, 1}; }

THomography Turned(double aDegrees, double aScale = 1)
{
    const double a = aDegrees * std::numbers::pi / 180, c = aScale * std::cos(a), s = aScale * std::sin(a);
    // About the centre of a 640 x 480 picture.
    return {c, -s, 320 - c * 320 + s * 240, s, c, 240 - s * 320 - c * 240, 0, 0, 1};
}

} // namespace

TEST(AlignCrop, ShiftedFramesShareTheOverlap)
{
    // A frame shifted by (+10, +5) samples reference pixel x at frame x + 10: columns 0..629
    // and rows 0..474 stay inside; one shifted by (-3, -7) keeps columns 3.. and rows 7...
    const std::vector<TCoveringFrame> frames{{Shifted(10, 5), 640, 480}, {Shifted(-3, -7), 640, 480}};
    const TAlignRect r = CommonCover(frames, 640, 480);
    EXPECT_EQ(r.X, 3);
    EXPECT_EQ(r.Y, 7);
    EXPECT_EQ(r.Width, 627);
    EXPECT_EQ(r.Height, 468);
    // A half-pixel shift loses the last column: its sample would fall between the frame's edge
    // and the outside.
    EXPECT_EQ(CommonCover({{Shifted(0.5, 0), 640, 480}}, 640, 480).Width, 639);
    EXPECT_EQ(CommonCover({{Shifted(700, 0), 640, 480}}, 640, 480).Area(), 0);
}

TEST(AlignCrop, TurnedFrameKeepsAnInscribedRectangle)
{
    const TAlignRect r = CommonCover({{Turned(5), 640, 480}}, 640, 480);
    // Every corner of the rectangle must map inside the frame, and it is most of the frame.
    const THomography h = Turned(5);
    for (int cx : {r.X, r.X + r.Width - 1})
        for (int cy : {r.Y, r.Y + r.Height - 1}) {
            const double u = h[0] * cx + h[1] * cy + h[2], v = h[3] * cx + h[4] * cy + h[5];
            EXPECT_GE(u, -1e-3);
            EXPECT_LE(u, 639 + 1e-3);
            EXPECT_GE(v, -1e-3);
            EXPECT_LE(v, 479 + 1e-3);
        }
    EXPECT_GT(r.Area(), 640 * 480 * 0.75);
}

TEST(AlignCheck, AcceptsHandHeldMotionRejectsTheRest)
{
    struct TCase {
        const char* What;
        THomography H;
        bool Accepted;
    };
    const TCase cases[] = {
        {"still", kIdentityHomography, true},
        {"shift", Shifted(64, -40), true},
        {"turn 5", Turned(5, 1.05), true},
        {"mild perspective", {1, 0, 0, 0, 1, 0, 4e-5, -3e-5, 1}, true},
        {"turn 90", Turned(90), false},
        {"turn -45", Turned(-45), false},
        {"mirror", {-1, 0, 639, 0, 1, 0, 0, 0, 1}, false},
        {"upside down", Turned(180), false},
        {"half size", Turned(0, 0.5), false},
        {"shear", {1, 0.6, 0, 0, 1, 0, 0, 0, 1}, false},
        {"strong perspective", {1, 0, 0, 0, 1, 0, 1e-3, 0, 1}, false},
        {"folded", {1, 0, 0, 0, 1, 0, -2e-3, 0, 1}, false},
        {"not a number", {NAN, 0, 0, 0, 1, 0, 0, 0, 1}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CheckHandHeldMotion(c.H, 640, 480).isEmpty(), c.Accepted) << c.What << ": "
                                                                            << qPrintable(CheckHandHeldMotion(c.H, 640, 480));
}
