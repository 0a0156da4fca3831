/*
 * Tests RastViewControler, which maps real coordinates to canvas pixels through a TRastView. The
 * view holds a scale (ScaleCanvasDivReal), a turn (ViewDegree) and a mirror (ViewMirrorX) about
 * its real centre ZCX/ZCY, placed at the canvas centre. A TImageTransform maps image points to
 * real ones by scale, turn and mirror about its own centre, then a shift. Views are set up with
 * InitialView and then fitted or refreshed. Merge_TRastView_TImageTransForm0 folds a transform
 * into a view so the view alone maps image points.
 */
#include "M2dManage.h"
#include "RastViewControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The first four values are the corners of the real window, the last four those of the canvas.
TRastView Fitted(int vMinX, int vMinY, int vMaxX, int vMaxY, int cMinX, int cMinY, int cMaxX, int cMaxY)
{
    TRastView v;
    RastViewControler->InitialView(v);
    RastViewControler->RefreshView1(v, vMinX, vMinY, vMaxX, vMaxY, cMinX, cMinY, cMaxX, cMaxY);
    return v;
}

} // namespace

TEST(ViewControler, InitialViewIsTheIdentityOn801x601)
{
    TRastView v;
    // A non-zero value shows that InitialView overwrites the field.
    v.ViewDegree = 33; // cleared first
    RastViewControler->InitialView(v);
    EXPECT_EQ(v.ScaleCanvasDivReal, 1.0f);
    EXPECT_EQ(v.ViewDegree, 0.0f);
    EXPECT_EQ(v.ViewMirrorX, 0);
    EXPECT_EQ(v.ZCnvW, 801);
    EXPECT_EQ(v.ZCnvH, 601);
    EXPECT_EQ(v.ZCXY(), (TPoint{400, 300}));
    EXPECT_EQ(v.ZCnvCXY(), (TPoint{400, 300}));
    // The canvas covers 0..800 × 0..600 inclusive. The rectangle lists the larger Y second.
    EXPECT_EQ(v.ZMinMax(), (TRect{0, 600, 800, 0}));
    EXPECT_EQ(v.ZWH(), (TPoint{801, 601}));
    // At the identity view, every canvas point maps to the same real point, including points off
    // the canvas such as −7 and 807.
    for (int y = -3; y <= 603; y += 101)
        for (int x = -7; x <= 807; x += 97)
            EXPECT_EQ(RastViewControler->CanvasToRealXY(v, x, y), (TPoint{x, y}));
}

TEST(ViewControler, FitKeepsTheAspectAndCentresTheWindow)
{
    // The real window is 640×480 and the canvas 641×321. Since 321/480 ≈ 0.669 < 641/640, the
    // height sets the scale, and the shown window is wider than requested (ZMinX < 0, ZMaxX >
    // 639). The centre (319, 239) is the midpoint of 0..639 × 0..479 rounded down.
    const TRastView v = Fitted(0, 0, 639, 479, 180, 240, 820, 560);
    EXPECT_EQ(v.ScaleCanvasDivReal, static_cast<float>(321.0 / 480.0));
    EXPECT_EQ(v.ZCnvCXY(), (TPoint{500, 400}));
    EXPECT_EQ(v.ZCXY(), (TPoint{319, 239}));
    EXPECT_EQ(v.ZCnvWH(), (TPoint{641, 321}));
    EXPECT_LT(v.ZMinX, 0);
    EXPECT_GT(v.ZMaxX, 639);
    EXPECT_EQ(v.VMinMax(), (TRect{0, 479, 639, 0}));

    // Equal aspect ratios take the width branch.
    EXPECT_EQ(Fitted(0, 0, 99, 49, 0, 0, 199, 99).ScaleCanvasDivReal, 2.0f);
    // Swapped corners give the same view.
    EXPECT_EQ(Fitted(639, 479, 0, 0, 820, 560, 180, 240), v);
    // A degenerate canvas is one pixel wide.
    EXPECT_EQ(Fitted(0, 0, 9, 9, 5, 5, 5, 5).ZCnvW, 1);
}

TEST(ViewControler, RealToCanvasAndBackIsExactForEveryAngleAndMirrorFromScale2)
{
    for (float degree : {0.0f, 17.0f, 45.0f, 90.0f, 137.5f, 200.0f, 270.0f, 359.0f}) {
        for (TBool32 mirror : {0, -1}) {
            // 400/100 = 240/60 = 4. Rounding to a canvas pixel moves a point by at most about 0.71
            // pixels, 0.18 real units, so the inverse rounds back to the start.
            TRastView v = Fitted(-50, -30, 49, 29, 0, 0, 399, 239); // scale 4
            v.ViewDegree = degree;
            v.ViewMirrorX = mirror;
            for (int y = -40; y <= 40; y += 7)
                for (int x = -60; x <= 60; x += 9) {
                    const TPoint c = RastViewControler->RealToCanvasXY(v, x, y);
                    ASSERT_EQ(RastViewControler->CanvasToRealXY(v, c.X, c.Y), (TPoint{x, y}))
                        << degree << " " << mirror << " " << x << "," << y;
                }
        }
    }
}

TEST(ViewControler, PositiveViewDegreeTurnsClockwiseOnScreen)
{
    TRastView v = Fitted(0, 0, 99, 99, 0, 0, 199, 199); // scale 2
    v.ViewDegree = 90;
    const TPoint centre = RastViewControler->RealToCanvasXY(v, v.ZCX, v.ZCY);
    // At scale 2 and 90°, one real unit in +X lands two canvas pixels further along canvas Y, at
    // the same canvas X.
    const TPoint right = RastViewControler->RealToCanvasXY(v, v.ZCX + 1, v.ZCY);
    EXPECT_EQ(right.X, centre.X);
    EXPECT_EQ(right.Y, centre.Y + 2);
}

TEST(ViewControler, ZoomNeedsAWindowOfAtLeastFiveUnits)
{
    // A 3×3 real window has ZW below 5, so both zooms leave the view exactly as it was.
    TRastView tiny = Fitted(0, 0, 2, 2, 0, 0, 99, 99);
    ASSERT_LT(tiny.ZW, 5);
    const TRastView before = tiny;
    RastViewControler->ViewZoomIn(tiny);
    EXPECT_EQ(tiny, before);
    RastViewControler->ViewZoomOut(tiny);
    EXPECT_EQ(tiny, before);

    TRastView v = Fitted(0, 0, 639, 479, 180, 240, 820, 560);
    // Zooming in multiplies the scale by 1.2 and zooming out by 0.8, keeping the centre within one
    // unit.
    RastViewControler->ViewZoomIn(v);
    EXPECT_NEAR(v.ScaleCanvasDivReal, 321.0 / 480.0 * 1.2, 0.01);
    EXPECT_NEAR(v.ZCX, 319, 1); // the centre stays where it was
    EXPECT_NEAR(v.ZCY, 239, 1);
    RastViewControler->ViewZoomOut(v);
    EXPECT_NEAR(v.ScaleCanvasDivReal, 321.0 / 480.0 * 1.2 * 0.8, 0.01);
}

TEST(ViewControler, NavigationMovesTheShownWindow)
{
    TRastView v;
    RastViewControler->InitialView(v);
    RastViewControler->ViewRight(v, 0.25); // Round(801 * 0.25) = 200
    EXPECT_EQ(v.ZCXY(), (TPoint{600, 300}));
    EXPECT_EQ(v.ZMinX, 200);
    // ZMaxX moves from 800 to 1000.
    EXPECT_EQ(v.ZMaxX, 1000);
    EXPECT_EQ(v.VMinX, 200);
    RastViewControler->ViewUp(v, 0.5); // Round(601 * 0.5) = 300 (half to even)
    EXPECT_EQ(v.ZCY, 0);
    RastViewControler->ViewLimit(v, 0, 100, 500, 200);
    EXPECT_EQ(v.ZCXY(), (TPoint{500, 100}));
    EXPECT_EQ(v.ScaleCanvasDivReal, 1.0f);
}

TEST(ViewControler, RefreshesBySizeScaleAndReference)
{
    TRastView v;
    RastViewControler->InitialView(v);
    RastViewControler->RefreshView4(v, 2.0);
    EXPECT_EQ(v.ScaleCanvasDivReal, 2.0f);
    EXPECT_EQ(v.ZCXY(), (TPoint{400, 300}));
    // At scale 2, two canvas pixels right of the centre are one real unit right of it.
    EXPECT_EQ(RastViewControler->CanvasToRealXY(v, 402, 300), (TPoint{401, 300}));

    TRastView w;
    const TPoint centre{1000, -50};
    // Scale 0.5, a 200×100 canvas and the centre taken from the pointer. A zero scale leaves the
    // view untouched.
    RastViewControler->RefreshView5(w, 0.5, 200, 100, &centre);
    EXPECT_EQ(w.ScaleCanvasDivReal, 0.5f);
    EXPECT_EQ(w.ZCnvMinMax(), (TRect{0, 99, 199, 0}));
    EXPECT_EQ(w.ZCXY(), centre);
    const TRastView before = w;
    RastViewControler->RefreshView5(w, 0.0, 200, 100, &centre); // zero scale: unchanged
    EXPECT_EQ(w, before);

    TRastView x;
    RastViewControler->InitialView(x);
    // Takes the scale and centre from w but keeps x's own 801×601 canvas.
    RastViewControler->RefreshView6(x, w);
    EXPECT_EQ(x.ScaleCanvasDivReal, 0.5f);
    EXPECT_EQ(x.ZCXY(), centre);
    EXPECT_EQ(x.ZCnvWH(), (TPoint{801, 601}));
}

TEST(ViewControler, TransformDataIgnoresTheCentreAndTinyScaleErrors)
{
    TImageTransform t;
    RastViewControler->InitialTransform(t);
    EXPECT_FALSE(RastViewControler->HasTransformData(t));
    t.ImgRotMrCX = 50;
    // The turn-and-mirror centre alone does not count as transform data.
    EXPECT_FALSE(RastViewControler->HasTransformData(t));
    t.ImgScaleX = 1.00000001f;
    EXPECT_FALSE(RastViewControler->HasTransformData(t));
    // A scale 0.0001 away from 1 counts as data.
    t.ImgScaleX = 1.0001f;
    EXPECT_TRUE(RastViewControler->HasTransformData(t));

    TImageTransform s;
    // The arguments are the X and Y scales, degrees, mirror, shift X/Y and the turn centre X/Y. A
    // zero scale becomes 1 and a non-zero mirror is stored as −1.
    RastViewControler->SetTransform1(s, 0.0, 2.0, 30, 1, 4, 5, 6, 7);
    EXPECT_EQ(s.ImgScaleX, 1.0f); // a zero scale becomes 1
    EXPECT_EQ(s.ImgScaleY, 2.0f);
    EXPECT_EQ(s.ImgMirrorX, -1);
    RastViewControler->SetTransform2(s, 8, 9);
    EXPECT_EQ(s.ImgRotMrCX, 8);
    EXPECT_EQ(s.ImgRotMrCY, 9);
}

TEST(ViewControler, ImageAndRealMappingsInvertEachOther)
{
    TImageTransform t;
    RastViewControler->SetTransform1(t, 2.0, 2.0, 90, -1, 100, -20, 10, 10);
    for (int y = -5; y <= 25; y += 5)
        for (int x = -5; x <= 25; x += 5) {
            const TPoint r = RastViewControler->ImageToRealXY(t, x, y);
            EXPECT_EQ(RastViewControler->RealToImageXY(t, r.X, r.Y), (TPoint{x, y}));
        }
    // Scale 2, rotation 90 about (10, 10), mirror about X = 10, shift (100, -20): (1, 0) -> (2, 0)
    // -> (20, 2) -> (0, 2) -> (100, -18).
    EXPECT_EQ(RastViewControler->ImageToRealXY(t, 1, 0), (TPoint{100, -18}));

    int minX, minY, maxX, maxY;
    // The image box 0..4 × 0..2 maps to real X 100..104 and Y −20..−12. The second output receives
    // the larger Y.
    RastViewControler->ImageToRealMinMax(t, 0, 0, 4, 2, minX, minY, maxX, maxY);
    EXPECT_EQ((TRect{minX, minY, maxX, maxY}), (TRect{100, -12, 104, -20})); // larger Y on top

    TRastView v = Fitted(0, 0, 199, 199, 0, 0, 399, 399);
    v.ViewDegree = 30;
    const TPoint c = RastViewControler->ImageToCanvasXY(t, v, 3, 4);
    const TFPoint cf = RastViewControler->ImageToCanvasXY_TFPoint(t, v, 3, 4);
    // The integer mapping equals rounding the float one.
    EXPECT_EQ(c, TM2dManager::TFPoint_To_TPoint(cf));
    EXPECT_EQ(RastViewControler->CanvasToImageXY(v, t, c.X, c.Y), (TPoint{3, 4}));
}

TEST(ViewControler, SizesAndOffsetsFollowTheScale)
{
    const TRastView v = Fitted(0, 0, 99, 49, 0, 0, 199, 99); // scale 2
    // At scale 2, 7 becomes 14. 5 becomes 2.5, which rounds to 2, and (−7, 6) becomes (−3.5, 3),
    // which rounds to (−4, 3), both halves to even.
    EXPECT_EQ(RastViewControler->RealToCanvasSize(v, 7), 14);
    EXPECT_EQ(RastViewControler->CanvasToRealSize(v, 5), 2); // 2.5 -> 2
    EXPECT_EQ(RastViewControler->CanvasToRealDXY(v, -7, 6), (TPoint{-4, 3}));
    // A null transform yields (0, 0), and a default transform acts as the identity.
    EXPECT_EQ(RastViewControler->CanvasToImageDXY(v, nullptr, 10, 10), (TPoint{0, 0}));
    TImageTransform identity;
    EXPECT_EQ(RastViewControler->CanvasToImageDXY(v, &identity, -7, 6), (TPoint{-4, 3}));

    int minX, minY, maxX, maxY;
    RastViewControler->CanvasToRealMinMax(v, 0, 0, 199, 99, minX, minY, maxX, maxY);
    EXPECT_EQ((TRect{minX, minY, maxX, maxY}), (TRect{0, 0, 99, 49})); // -0.5 rounds to 0
}

TEST(ViewControler, MergingAShiftMovesTheView)
{
    TRastView v;
    RastViewControler->InitialView(v);
    TImageTransform t;
    t.ImgShiftX = 10;
    const TRastView merged = RastViewControler->Merge_TRastView_TImageTransForm0(t, v);
    // A shift of 10 moves the centre from 400 to 390, leaving scale and canvas as they were.
    EXPECT_EQ(merged.ZCXY(), (TPoint{390, 300}));
    EXPECT_EQ(merged.ScaleCanvasDivReal, 1.0f);
    EXPECT_EQ(merged.ZCnvMinMax(), v.ZCnvMinMax());
    // No data: the view comes back unchanged.
    EXPECT_EQ(RastViewControler->Merge_TRastView_TImageTransForm0(TImageTransform{}, v), v);
    // Mirror and rotation add up with the view's own.
    TImageTransform turn;
    turn.ImgZRotateDegree = 300;
    turn.ImgMirrorX = -1;
    v.ViewDegree = 100;
    const TRastView turned = RastViewControler->Merge_TRastView_TImageTransForm0(turn, v);
    // 300 − 100 = 200.
    EXPECT_FLOAT_EQ(turned.ViewDegree, 200.0f); // a mirror reverses the view's sense of turning
    EXPECT_EQ(turned.ViewMirrorX, -1);
}

// A transform that does not mirror merges in these steps, each rounding where it stands: the
// view turns by both angles; the shift, turned back by that sum about the view's centre, moves
// the centre; the centre is divided by the X scale and turned by the view's own angle. Callers
// and stored views rely on those centres, even where they are a unit off the image point the
// transform puts at the view's centre (the last column).
TEST(ViewControler, MergingATransformThatDoesNotMirrorKeepsTheStepsAndTheirRoundings)
{
    struct Case {
        float ViewDegree;
        double Scale, Degree;
        int ShiftX, ShiftY, CentreX, CentreY;
        float WantDegree, WantScale;
        TPoint WantCentre; // exact image point at the view's centre:
    };
    // The wanted scale is the view's 2 times the transform scale (for example 2 × −1.5 = −3). The
    // degrees add modulo 360: 0 − 206.8 = 153.2, 45 − 206.8 = 198.2 and 270 + 200 = 110.
    // WantCentre is the result of the rounded steps and can be a unit off the exact point in the
    // comment.
    const Case cases[] = {
        {0, 1, 0, 10, -20, 0, 0, 0, 2, {89, 94}},                // (89, 94)
        {45, 1, 0, -15, -5, 0, 0, 45, 2, {114, 78}},             // (114, 79)
        {0, 2, -206.8, 0, 0, 0, 0, 153.2f, 4, {-28, -56}},       // (-27.5, -55.34)
        {45, 2, -206.8, 0, 0, 0, 0, 198.2f, 4, {-27, -55}},      // (-27.5, -55.34)
        {270, 0.75, 200, 3, 9, 0, 0, 110, 1.5f, {-149, -37}},    // (-149.92, -37.66)
        {200, 3, 0, -40, 25, 0, 0, 200, 6, {46, 17}},            // (46.33, 16.33)
        {301.5f, -1.5, 0, 7, -5, 0, 0, 301.5f, -3, {-61, -53}},  // (-61.33, -52.67)
        // A turn about another centre moves the image's origin, and that joins the shift.
        {30, 1, 90, 7, -5, 13, 4, 120, 2, {88, -75}},            // (88, -75)
        {120, 1, 45, 0, 0, 13, 4, 165, 2, {123, -7}},            // (123.31, -7.31)
    };
    for (const Case& c : cases)
        for (TBool32 viewMirror : {0, -1}) {
            TRastView v = Fitted(0, 0, 199, 149, 0, 0, 399, 299); // scale 2, centre (99, 74)
            v.ViewDegree = c.ViewDegree;
            v.ViewMirrorX = viewMirror;
            TImageTransform t;
            RastViewControler->SetTransform1(t, c.Scale, c.Scale, c.Degree, 0, c.ShiftX, c.ShiftY, c.CentreX,
                                             c.CentreY);
            const TRastView merged = RastViewControler->Merge_TRastView_TImageTransForm0(t, v);
            // The row index comes from the pointer difference into cases.
            const std::string row = std::to_string(&c - cases) + (viewMirror ? " mirrored view" : "");
            EXPECT_FLOAT_EQ(merged.ViewDegree, c.WantDegree) << row;
            EXPECT_EQ(merged.ScaleCanvasDivReal, c.WantScale) << row;
            EXPECT_EQ(merged.ZCXY(), c.WantCentre) << row;
            EXPECT_EQ(merged.ViewMirrorX, viewMirror) << row;
            // The canvas rectangle and canvas centre pass through the merge unchanged.
            EXPECT_EQ(merged.ZCnvMinMax(), v.ZCnvMinMax()) << row;
            EXPECT_EQ(merged.ZCnvCXY(), v.ZCnvCXY()) << row;
        }
}

// The merged view puts every image point where the transform and then the view put it, but for
// the roundings of its whole-unit centre.
TEST(ViewControler, MergedViewMapsImagePointsLikeTransformThenView)
{
    // 6 × 2 × 5 × 2 × 4 = 480 combinations.
    for (float viewDegree : {0.0f, 90.0f, 180.0f, 270.0f, 30.0f, 301.5f})
        for (TBool32 viewMirror : {0, -1})
            for (float imgDegree : {0.0f, 90.0f, 270.0f, 45.0f, 200.0f})
                for (TBool32 imgMirror : {0, -1})
                    for (double imgScale : {1.0, 2.0, 0.75, -1.5}) {
                        TRastView v = Fitted(0, 0, 199, 149, 0, 0, 399, 299); // scale 2
                        v.ViewDegree = viewDegree;
                        v.ViewMirrorX = viewMirror;
                        TImageTransform t;
                        RastViewControler->SetTransform1(t, imgScale, imgScale, imgDegree, imgMirror, 7, -5, 13, 4);
                        const TRastView merged = RastViewControler->Merge_TRastView_TImageTransForm0(t, v);
                        // A mirroring transform's centre rounds once; the steps for one that does
                        // not round the shifted, the scaled and the turned centre.
                        const double k = std::abs(imgScale);
                        // The rounding error is at most √0.5 real units per rounded centre,
                        // enlarged by the view scale. A mirroring transform rounds once, scaled by
                        // k; otherwise the shifted, scaled and turned centres give 1 + 2k. At k =
                        // 2 that is 0.707 × 2 × 5 ≈ 7.07 canvas pixels.
                        const double slack = std::sqrt(0.5) * v.ScaleCanvasDivReal * (imgMirror ? k : 1 + 2 * k) + 1e-3;
                        for (const TPoint& p : {TPoint{0, 0}, TPoint{300, 0}, TPoint{0, 200}, TPoint{-90, 170}}) {
                            // want maps the point through the transform and then the view. got
                            // treats the image point as real under the merged view.
                            const TFPoint want = RastViewControler->ImageToCanvasXY_TFPoint(t, v, p.X, p.Y);
                            const TFPoint got = RastViewControler->RealToCanvasXY_TFPoint(merged, p.X, p.Y);
                            ASSERT_LE(std::hypot(got.X - want.X, got.Y - want.Y), slack)
                                << viewDegree << " " << viewMirror << " " << imgDegree << " " << imgMirror << " "
                                << imgScale << " at " << p.X << "," << p.Y;
                        }
                    }
}
