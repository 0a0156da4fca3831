/*
 * Maps points, lengths and rectangles between image pixels, real coordinates and the canvas, and
 * keeps a TRastView's window, canvas rectangle, centre and scale consistent as it is fitted, moved
 * and zoomed. Image to real applies a TImageTransform's scale, a turn and X mirror about its
 * centre, then its shift. Real to canvas scales about the view centre, then turns and mirrors
 * about the canvas centre, and each inverse undoes those steps in reverse order. Point maps round
 * once, at the end, and most rectangle maps take the bounding box of four mapped corners.
 * RefreshView2 to RefreshView6 all end in RefreshView1, while the Merge methods fold an image
 * transform into a copy of a view.
 */
#include "RastViewControl.h"

#include "M2dManage.h"
#include "M2dQuery.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

// Starts as null; the methods here neither read nor set it.
TRastViewControler* RastViewControler = nullptr;

namespace {

// TBool32 value written for true; every read here treats any non-zero value as true.
constexpr TBool32 kTrue = -1;

// Angles and scales that IsEqual_Float counts as 0 skip the trigonometry entirely.
bool IsZero(double v) { return TM2dQueryer::IsEqual_Float(v, 0.0); }

// The defaults are the identity turn, returned whenever no rotation is needed.
struct TCosSin {
    double Cos = 1;
    double Sin = 0;
};

TCosSin CosSinOf(double aDegree)
{
    const double r = TM2dManager::DegreeToRadian(aDegree);
    return {std::cos(r), std::sin(r)};
}

// Saturates a 64-bit intermediate to int32, so sums and differences of int32 coordinates done in
// int64 cannot wrap; e.g. INT32_MAX + 1 comes back as INT32_MAX.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The unrounded steps every point mapping is made of.
TFPoint RealToCanvasF(const TRastView& v, double x, double y, double _2ViewCX, const TCosSin& cs)
{
    // Scale about the real centre into the canvas centre, then turn and mirror about the canvas
    // centre. Example with no turn or mirror, scale 2, ZCX 100, ZCnvCX 400: real x 110 lands at
    // 400 + 10 * 2 = 420.
    const double s = v.ScaleCanvasDivReal;
    TFPoint p{v.ZCnvCX + (x - v.ZCX) * s, v.ZCnvCY + (y - v.ZCY) * s};
    if (!IsZero(v.ViewDegree))
        p = TM2dManager::RotateXY(v.ZCnvCX, v.ZCnvCY, p.X, p.Y, cs.Cos, cs.Sin);
    // Mirror about the vertical line through the canvas centre: x becomes 2 * ZCnvCX - x, so 420
    // with centre 400 becomes 380.
    if (v.ViewMirrorX)
        p.X = _2ViewCX - p.X;
    return p;
}

TFPoint CanvasToRealF(const TRastView& v, double x, double y, double _2ViewCX, const TCosSin& reverse)
{
    // The mirror is undone first because it was applied last going forward; the pair passed in
    // must be the cosine and sine of minus ViewDegree.
    if (v.ViewMirrorX)
        x = _2ViewCX - x;
    if (!IsZero(v.ViewDegree)) {
        const TFPoint r = TM2dManager::RotateXY(v.ZCnvCX, v.ZCnvCY, x, y, reverse.Cos, reverse.Sin);
        x = r.X;
        y = r.Y;
    }
    const double s = v.ScaleCanvasDivReal;
    // Continuing the example, canvas x 420 gives 100 + 20 / 2 = 110. The fitting methods here
    // never store a zero scale, which this division needs.
    return {v.ZCX + (x - v.ZCnvCX) / s, v.ZCY + (y - v.ZCnvCY) / s};
}

TFPoint ImageToRealF(const TImageTransform& t, double x, double y, double _2CX, const TCosSin& cs)
{
    // Scale first, then turn and mirror about (ImgRotMrCX, ImgRotMrCY) in scaled space, and shift
    // last. Example, scale 2 only and shift (5, 0): pixel (3, 4) becomes (11, 8).
    TFPoint p{x * t.ImgScaleX, y * t.ImgScaleY};
    if (!IsZero(t.ImgZRotateDegree))
        p = TM2dManager::RotateXY(t.ImgRotMrCX, t.ImgRotMrCY, p.X, p.Y, cs.Cos, cs.Sin);
    if (t.ImgMirrorX)
        p.X = _2CX - p.X;
    return {p.X + t.ImgShiftX, p.Y + t.ImgShiftY};
}

TFPoint RealToImageF(const TImageTransform& t, double x, double y, double _2CX, const TCosSin& reverse)
{
    // Exact reverse of ImageToRealF: unshift, unmirror, turn by the negated angle, unscale, so
    // (11, 8) returns to (3, 4). SetTransform1 replaces zero scales by 1, which keeps the division
    // defined.
    TFPoint p{x - t.ImgShiftX, y - t.ImgShiftY};
    if (t.ImgMirrorX)
        p.X = _2CX - p.X;
    if (!IsZero(t.ImgZRotateDegree))
        p = TM2dManager::RotateXY(t.ImgRotMrCX, t.ImgRotMrCY, p.X, p.Y, reverse.Cos, reverse.Sin);
    return {p.X / t.ImgScaleX, p.Y / t.ImgScaleY};
}

// aSign is +1 for forward maps and -1 for inverses, giving the reverse turn's cosine and sine.
TCosSin ViewCosSin(const TRastView& v, double aSign)
{
    return IsZero(v.ViewDegree) ? TCosSin{} : CosSinOf(aSign * v.ViewDegree);
}

TCosSin ImageCosSin(const TImageTransform& t, double aSign)
{
    return IsZero(t.ImgZRotateDegree) ? TCosSin{} : CosSinOf(aSign * t.ImgZRotateDegree);
}

// Twice the mirror axis x, so each mirror costs one subtraction per point.
double TwoViewCX(const TRastView& v) { return 2.0 * v.ZCnvCX; }
double TwoCX(const TImageTransform& t) { return 2.0 * t.ImgRotMrCX; }

// Bounding box of the four corners of (minX, minY)-(maxX, maxY) under a point mapping.
template <class TMap>
void CornerBox(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, TMap map, int32_t& outMinX,
               int32_t& outMinY, int32_t& outMaxX, int32_t& outMaxY)
{
    // Exact for unturned maps and quarter turns; at other angles the box of the turned corners
    // encloses the turned rectangle. Corner order does not matter, since every corner enters both
    // the min and the max.
    const TPoint c[4] = {map(minX, minY), map(maxX, minY), map(maxX, maxY), map(minX, maxY)};
    outMinX = outMaxX = c[0].X;
    outMinY = outMaxY = c[0].Y;
    for (const TPoint& p : c) {
        outMinX = std::min(outMinX, p.X);
        outMaxX = std::max(outMaxX, p.X);
        outMinY = std::min(outMinY, p.Y);
        outMaxY = std::max(outMaxY, p.Y);
    }
}

TPoint Rounded(const TFPoint& p) { return TM2dManager::TFPoint_To_TPoint(p); }

// Canvas rectangle, its centre and size (the size is at least 1).
void StoreCanvas(TRastView& v, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY)
{
    // Bounds may arrive in either order; after the swaps the stored rectangle has min <= max.
    if (maxX < minX)
        std::swap(minX, maxX);
    if (maxY < minY)
        std::swap(minY, maxY);
    v.ZCnvMinX = minX;
    v.ZCnvMinY = minY;
    v.ZCnvMaxX = maxX;
    v.ZCnvMaxY = maxY;
    // Sums are taken in int64 before halving, and the division truncates toward zero, so 0..799
    // gives centre 399 and width 800.
    v.ZCnvCX = Clamp32((int64_t(minX) + maxX) / 2);
    v.ZCnvCY = Clamp32((int64_t(minY) + maxY) / 2);
    // Width and height are inclusive pixel counts and never below 1, which keeps FitScale's ratios
    // finite.
    v.ZCnvW = std::max<int32_t>(Clamp32(int64_t(maxX) - minX + 1), 1);
    v.ZCnvH = std::max<int32_t>(Clamp32(int64_t(maxY) - minY + 1), 1);
}

// Scale that fits a vw x vh window into the canvas, aspect kept; then the shown window.
void FitScale(TRastView& v, double vw, double vh)
{
    const double cw = v.ZCnvW;
    const double ch = v.ZCnvH;
    // Picks the smaller of the two canvas-per-real ratios so the whole window fits. Example:
    // canvas 800 x 600, window 400 x 400: 800/600 > 1, so s = 600/400 = 1.5 rather than 800/400 =
    // 2.
    const double s = (cw / ch > vw / vh) ? ch / vh : cw / vw;
    v.ScaleCanvasDivReal = static_cast<float>(s);
    // A zero scale falls back to 1 so the inverse maps never divide by zero.
    if (IsZero(v.ScaleCanvasDivReal))
        v.ScaleCanvasDivReal = 1.0f;
    const double sf = v.ScaleCanvasDivReal;
    // The shown window is what the whole canvas covers at this scale around ZCX/ZCY, so along the
    // looser axis it is wider than requested; in the example x spans about 533 real units instead
    // of 400.
    v.ZMinX = M2dRound(v.ZCX - (double(v.ZCnvCX) - v.ZCnvMinX) / sf);
    v.ZMaxX = M2dRound(v.ZCX + (double(v.ZCnvMaxX) - v.ZCnvCX) / sf);
    v.ZMinY = M2dRound(v.ZCY - (double(v.ZCnvCY) - v.ZCnvMinY) / sf);
    v.ZMaxY = M2dRound(v.ZCY + (double(v.ZCnvMaxY) - v.ZCnvCY) / sf);
    v.ZW = Clamp32(std::llabs(int64_t(v.ZMaxX) - v.ZMinX) + 1);
    v.ZH = Clamp32(std::llabs(int64_t(v.ZMaxY) - v.ZMinY) + 1);
}

} // namespace

TRastViewControler::TRastViewControler() { RegisterUnitFileName(QStringLiteral("TRastViewControler")); }

void TRastViewControler::Log(const QString& aLine) const
{
    if (FOnOutputLogInfo)
        FOnOutputLogInfo(aLine);
}

// Forwards to the progress callback, if one is set, with a null third argument.
void TRastViewControler::Progress(const QString& aCaption, uint8_t aPercent) const
{
    if (FOnRunningProgress)
        FOnRunningProgress(aCaption, aPercent, nullptr);
}

// ---------------------------------------------------------------- set-up

void TRastViewControler::InitialView(TRastView& aView) const
{
    // Resets every field, then fits a 0..800 by 0..600 window into the same canvas: both are 801 x
    // 601, the ratios are equal, so the scale is 801/801 = 1 and the centre is (400, 300).
    aView = TRastView{};
    RefreshView1(aView, 0, 0, 800, 600, 0, 0, 800, 600);
}

void TRastViewControler::InitialTransform(TImageTransform& aTransform) const { aTransform = TImageTransform{}; }

void TRastViewControler::SetTransform1(TImageTransform& aTransform, double aScaleX, double aScaleY,
                                       double aRotDegree, TBool32 aMirrorX, int32_t aShiftX, int32_t aShiftY,
                                       int32_t aRotMrCX, int32_t aRotMrCY) const
{
    // A zero scale is replaced by 1 so RealToImageF's division stays defined.
    aTransform.ImgScaleX = static_cast<float>(aScaleX);
    if (IsZero(aTransform.ImgScaleX))
        aTransform.ImgScaleX = 1.0f;
    aTransform.ImgScaleY = static_cast<float>(aScaleY);
    if (IsZero(aTransform.ImgScaleY))
        aTransform.ImgScaleY = 1.0f;
    aTransform.ImgZRotateDegree = static_cast<float>(aRotDegree);
    // Normalises any non-zero flag to kTrue.
    aTransform.ImgMirrorX = aMirrorX ? kTrue : 0;
    aTransform.ImgShiftX = aShiftX;
    aTransform.ImgShiftY = aShiftY;
    aTransform.ImgRotMrCX = aRotMrCX;
    aTransform.ImgRotMrCY = aRotMrCY;
}

void TRastViewControler::SetTransform2(TImageTransform& aTransform, int32_t aRotMrDatumnX,
                                       int32_t aRotMrDatumnY) const
{
    // Only the turn and mirror centre changes; scale, angle, mirror flag and shift are kept.
    aTransform.ImgRotMrCX = aRotMrDatumnX;
    aTransform.ImgRotMrCY = aRotMrDatumnY;
}

bool TRastViewControler::HasTransformData(const TImageTransform& t) const
{
    using Q = TM2dQueryer;
    // The centre is not tested: with no turn and no mirror it affects no mapping.
    return !IsZero(t.ImgZRotateDegree) || t.ImgMirrorX != 0 || !Q::IsEqual_Float(t.ImgScaleX, 1.0)
        || !Q::IsEqual_Float(t.ImgScaleY, 1.0) || t.ImgShiftX != 0 || t.ImgShiftY != 0;
}

// ---------------------------------------------------------------- fitting

void TRastViewControler::RefreshView1(TRastView& aView, int32_t aVMinX, int32_t aVMinY, int32_t aVMaxX,
                                      int32_t aVMaxY, int32_t aCnvMinX, int32_t aCnvMinY, int32_t aCnvMaxX,
                                      int32_t aCnvMaxY) const
{
    // Window bounds may come in either order. Sizes are inclusive and computed in int64, so even a
    // full-range window cannot overflow.
    if (aVMaxX < aVMinX)
        std::swap(aVMinX, aVMaxX);
    if (aVMaxY < aVMinY)
        std::swap(aVMinY, aVMaxY);
    const int64_t vw = std::max<int64_t>(std::llabs(int64_t(aVMaxX) - aVMinX) + 1, 1);
    const int64_t vh = std::max<int64_t>(std::llabs(int64_t(aVMaxY) - aVMinY) + 1, 1);
    aView.VMinX = aVMinX;
    aView.VMinY = aVMinY;
    aView.VMaxX = aVMaxX;
    aView.VMaxY = aVMaxY;
    StoreCanvas(aView, aCnvMinX, aCnvMinY, aCnvMaxX, aCnvMaxY);
    // The real centre is the truncated midpoint of the window, and every map pairs it with the
    // canvas centre.
    aView.ZCX = Clamp32((int64_t(aVMinX) + aVMaxX) / 2);
    aView.ZCY = Clamp32((int64_t(aVMinY) + aVMaxY) / 2);
    FitScale(aView, double(vw), double(vh));
}

void TRastViewControler::RefreshView1(TRastView& aView, int32_t aVMinX, int32_t aVMinY, int32_t aVMaxX,
                                      int32_t aVMaxY, float aCnvMinX, float aCnvMinY, float aCnvMaxX,
                                      float aCnvMaxY) const
{
    // Rounds the float canvas bounds with M2dRound, then fits exactly as the integer overload
    // does.
    RefreshView1(aView, aVMinX, aVMinY, aVMaxX, aVMaxY, M2dRound(aCnvMinX), M2dRound(aCnvMinY),
                 M2dRound(aCnvMaxX), M2dRound(aCnvMaxY));
}

void TRastViewControler::RefreshView1_FloatIn(TRastView& aView, double aVMinX, double aVMinY, double aVMaxX,
                                              double aVMaxY, int32_t aCnvMinX, int32_t aCnvMinY,
                                              int32_t aCnvMaxX, int32_t aCnvMaxY) const
{
    if (aVMaxX < aVMinX)
        std::swap(aVMinX, aVMaxX);
    if (aVMaxY < aVMinY)
        std::swap(aVMinY, aVMaxY);
    // Unlike RefreshView1, the size keeps its fractional part, and the stored window is rebuilt
    // around the rounded centre from that size, so it reaches about half a unit past the given
    // bounds on each side.
    double vw = std::abs(aVMaxX - aVMinX) + 1;
    double vh = std::abs(aVMaxY - aVMinY) + 1;
    if (vw <= 0)
        vw = 1;
    if (vh <= 0)
        vh = 1;
    const double cx = (aVMinX + aVMaxX) / 2;
    const double cy = (aVMinY + aVMaxY) / 2;
    aView.VMinX = M2dRound(cx - vw / 2);
    aView.VMinY = M2dRound(cy - vh / 2);
    aView.VMaxX = M2dRound(cx + vw / 2);
    aView.VMaxY = M2dRound(cy + vh / 2);
    aView.ZCX = M2dRound(cx);
    aView.ZCY = M2dRound(cy);
    StoreCanvas(aView, aCnvMinX, aCnvMinY, aCnvMaxX, aCnvMaxY);
    // The fractional sizes go straight into the scale, so a range of 0.0..2.5 fits 3.5 units
    // rather than a rounded count.
    FitScale(aView, vw, vh);
}

void TRastViewControler::RefreshView2(TRastView& aView, int32_t aVMinX, int32_t aVMinY, int32_t aVMaxX,
                                      int32_t aVMaxY) const
{
    // Keeps the current canvas rectangle and fits a new window into it.
    RefreshView1(aView, aVMinX, aVMinY, aVMaxX, aVMaxY, aView.ZCnvMinX, aView.ZCnvMinY, aView.ZCnvMaxX,
                 aView.ZCnvMaxY);
}

void TRastViewControler::RefreshView3(TRastView& aView, int32_t aCnvMinX, int32_t aCnvMinY, int32_t aCnvMaxX,
                                      int32_t aCnvMaxY) const
{
    // Keeps the stored window and refits it into a new canvas rectangle.
    RefreshView1(aView, aView.VMinX, aView.VMinY, aView.VMaxX, aView.VMaxY, aCnvMinX, aCnvMinY, aCnvMaxX,
                 aCnvMaxY);
}

void TRastViewControler::RefreshView4(TRastView& aView, double aCnvDivRealScale) const
{
    // A zero scale would leave an unusable view; the refreshes replace it by 1.
    if (IsZero(aCnvDivRealScale))
        aCnvDivRealScale = 1.0;
    // Half the real extent the canvas covers at the requested scale; e.g. canvas 0..799 at scale 2
    // gives a = round(800 / 2 / 2) = 200, a window of ZCX ± 200.
    const int32_t a = M2dRound((double(aView.ZCnvMaxX) - aView.ZCnvMinX + 1) / aCnvDivRealScale / 2);
    const int32_t b = M2dRound((double(aView.ZCnvMaxY) - aView.ZCnvMinY + 1) / aCnvDivRealScale / 2);
    RefreshView2(aView, Clamp32(int64_t(aView.ZCX) - a), Clamp32(int64_t(aView.ZCY) - b),
                 Clamp32(int64_t(aView.ZCX) + a), Clamp32(int64_t(aView.ZCY) + b));
    // RefreshView2 refits from the inclusive, rounded window (for x, 800/401 rather than 2), so
    // the requested scale is written back afterwards; the Z window keeps the fitted extent.
    aView.ScaleCanvasDivReal = static_cast<float>(aCnvDivRealScale);
}

void TRastViewControler::RefreshView5(TRastView& aView, double aCnvDivRealScale, int32_t aCnvW, int32_t aCnvH,
                                      const TPoint* PViewCXY) const
{
    const double s = aCnvDivRealScale;
    // A zero scale leaves the view untouched, whereas RefreshView4 substitutes 1.
    if (IsZero(s))
        return;
    // With a centre, the window is centred on it; e.g. an 800 x 500 canvas at scale 2 about (1000,
    // 500) shows 800..1200 by 375..625. Without one, the window starts at the real origin. In both
    // cases the canvas becomes 0..W-1 by 0..H-1.
    if (PViewCXY) {
        const double cx = PViewCXY->X;
        const double cy = PViewCXY->Y;
        RefreshView1(aView, M2dRound(cx - aCnvW / s / 2), M2dRound(cy - aCnvH / s / 2), M2dRound(cx + aCnvW / s / 2),
                     M2dRound(cy + aCnvH / s / 2), 0, 0, aCnvW - 1, aCnvH - 1);
    } else {
        RefreshView1(aView, 0, 0, M2dRound(aCnvW / s), M2dRound(aCnvH / s), 0, 0, aCnvW - 1, aCnvH - 1);
    }
    // Written after the refit for the same reason as in RefreshView4.
    aView.ScaleCanvasDivReal = static_cast<float>(s);
}

void TRastViewControler::RefreshView6(TRastView& aView, const TRastView& aRefView) const
{
    // Takes the reference view's scale and the centre that ZCXY reports, keeps this view's canvas
    // size, and rebuilds the canvas from 0.
    const TPoint centre = aRefView.ZCXY();
    RefreshView5(aView, aRefView.ScaleCanvasDivReal, aView.ZCnvW, aView.ZCnvH, &centre);
}

// ---------------------------------------------------------------- navigation

void TRastViewControler::ViewAt(TRastView& aView, const TPoint& rlXY) const
{
    // Recentres without rescaling: ZW and ZH are kept and the window becomes centre ± half-size,
    // so ZW 801 gives ± 400 (as does ZW 800). The V window is overwritten to match, so a later
    // RefreshView3 keeps this position.
    aView.ZCX = rlXY.X;
    aView.ZCY = rlXY.Y;
    const int32_t hw = aView.ZW / 2;
    const int32_t hh = aView.ZH / 2;
    aView.ZMinX = Clamp32(int64_t(rlXY.X) - hw);
    aView.ZMaxX = Clamp32(int64_t(rlXY.X) + hw);
    aView.ZMinY = Clamp32(int64_t(rlXY.Y) - hh);
    aView.ZMaxY = Clamp32(int64_t(rlXY.Y) + hh);
    aView.VMinX = aView.ZMinX;
    aView.VMinY = aView.ZMinY;
    aView.VMaxX = aView.ZMaxX;
    aView.VMaxY = aView.ZMaxY;
}

void TRastViewControler::ViewLeft(TRastView& aView, double aStepRatio) const
{
    // The step is a fraction of the shown width in real units; e.g. ZW 801 and ratio 0.25 move the
    // centre 200 to the left. ViewUp and ViewDown use ZH the same way, and ViewUp subtracts from
    // y.
    const int32_t d = M2dRound(aView.ZW * aStepRatio);
    ViewAt(aView, {Clamp32(int64_t(aView.ZCX) - d), aView.ZCY});
}

void TRastViewControler::ViewRight(TRastView& aView, double aStepRatio) const
{
    const int32_t d = M2dRound(aView.ZW * aStepRatio);
    ViewAt(aView, {Clamp32(int64_t(aView.ZCX) + d), aView.ZCY});
}

void TRastViewControler::ViewUp(TRastView& aView, double aStepRatio) const
{
    const int32_t d = M2dRound(aView.ZH * aStepRatio);
    ViewAt(aView, {aView.ZCX, Clamp32(int64_t(aView.ZCY) - d)});
}

void TRastViewControler::ViewDown(TRastView& aView, double aStepRatio) const
{
    const int32_t d = M2dRound(aView.ZH * aStepRatio);
    ViewAt(aView, {aView.ZCX, Clamp32(int64_t(aView.ZCY) + d)});
}

void TRastViewControler::ViewLimit(TRastView& aView, int32_t aMinX, int32_t aMinY, int32_t aMaxX,
                                   int32_t aMaxY) const
{
    if (aMaxX < aMinX)
        std::swap(aMinX, aMaxX);
    if (aMaxY < aMinY)
        std::swap(aMinY, aMaxY);
    // Only the centre is clamped into the rectangle, so the shown window may still reach past it
    // by half its size.
    int32_t x = aView.ZCX;
    int32_t y = aView.ZCY;
    if (x > aMaxX)
        x = aMaxX;
    if (x < aMinX)
        x = aMinX;
    if (y > aMaxY)
        y = aMaxY;
    if (y < aMinY)
        y = aMinY;
    ViewAt(aView, {x, y});
}

namespace {

// Rescales, then refits the window the canvas rectangle shows at the new scale.
void Zoom(const TRastViewControler& c, TRastView& v, double aFactor)
{
    // Does nothing when the shown window is under 5 real units wide or high.
    if (v.ZW < 5 || v.ZH < 5)
        return;
    // A factor above 1 puts more canvas units on each real unit, so the canvas corners mapped back
    // below span a smaller real window.
    v.ScaleCanvasDivReal = static_cast<float>(v.ScaleCanvasDivReal * aFactor);
    // The view's own canvas rectangle, so that zooming keeps the centre where it is.
    const int32_t minX = c.CanvasToRealX(v, v.ZCnvMinX);
    const int32_t minY = c.CanvasToRealY(v, v.ZCnvMinY);
    const int32_t maxX = c.CanvasToRealX(v, v.ZCnvMaxX);
    const int32_t maxY = c.CanvasToRealY(v, v.ZCnvMaxY);
    // RefreshView2 refits the scale from that window, so the stored scale ends up as the fitted
    // value rather than exactly the old scale times the factor.
    c.RefreshView2(v, minX, minY, maxX, maxY);
}

} // namespace

void TRastViewControler::ViewZoomIn(TRastView& aView) const { Zoom(*this, aView, 1.2); }

void TRastViewControler::ViewZoomOut(TRastView& aView) const { Zoom(*this, aView, 0.8); }

// ---------------------------------------------------------------- real <-> canvas

TPoint TRastViewControler::RealToCanvasXY(const TRastView& aView, int32_t rlX, int32_t rlY) const
{
    // The full chain runs unrounded, and rounding happens once at the end.
    return Rounded(RealToCanvasF(aView, rlX, rlY, TwoViewCX(aView), ViewCosSin(aView, +1)));
}

// Same result as RealToCanvasXY with the set-up hoisted out of loops: _2ViewCX must be 2 * ZCnvCX,
// and the pair must be the cosine and sine of ViewDegree (1 and 0 when it is zero).
TPoint TRastViewControler::RealToCanvasXY_Quick(const TRastView& aView, int32_t rlX, int32_t rlY,
                                                int32_t _2ViewCX, double ViewCosTheta, double ViewSinTheta) const
{
    return Rounded(RealToCanvasF(aView, rlX, rlY, _2ViewCX, {ViewCosTheta, ViewSinTheta}));
}

TFPoint TRastViewControler::RealToCanvasXY_TFPoint(const TRastView& aView, double rlX, double rlY) const
{
    return RealToCanvasF(aView, rlX, rlY, TwoViewCX(aView), ViewCosSin(aView, +1));
}

int32_t TRastViewControler::RealToCanvasSize(const TRastView& aView, int32_t rlSize) const
{
    // Scales a length only, since turn and mirror do not change lengths; e.g. scale 1.5 turns 10
    // real units into 15.
    return M2dRound(double(aView.ScaleCanvasDivReal) * rlSize);
}

void TRastViewControler::RealToCanvasMinMax(const TRastView& aView, int32_t rlMinX, int32_t rlMinY,
                                            int32_t rlMaxX, int32_t rlMaxY, int32_t& cnvMinX, int32_t& cnvMinY,
                                            int32_t& cnvMaxX, int32_t& cnvMaxY) const
{
    const TCosSin cs = ViewCosSin(aView, +1);
    const double twoCX = TwoViewCX(aView);
    CornerBox(
        rlMinX, rlMinY, rlMaxX, rlMaxY,
        [&](int32_t x, int32_t y) { return Rounded(RealToCanvasF(aView, x, y, twoCX, cs)); }, cnvMinX, cnvMinY,
        cnvMaxX, cnvMaxY);
}

TPoint TRastViewControler::CanvasToRealXY(const TRastView& aView, int32_t cnvX, int32_t cnvY) const
{
    // The negated view angle undoes the turn.
    return Rounded(CanvasToRealF(aView, cnvX, cnvY, TwoViewCX(aView), ViewCosSin(aView, -1)));
}

// Same contract as RealToCanvasXY_Quick, except the pair must be the cosine and sine of minus
// ViewDegree.
TPoint TRastViewControler::CanvasToRealXY_Quick(const TRastView& aView, int32_t cnvX, int32_t cnvY,
                                                int32_t _2ViewCX, double ViewReverseCosTheta,
                                                double ViewReverseSinTheta) const
{
    return Rounded(CanvasToRealF(aView, cnvX, cnvY, _2ViewCX, {ViewReverseCosTheta, ViewReverseSinTheta}));
}

TFPoint TRastViewControler::CanvasToRealXY_TFPoint(const TRastView& aView, double cnvX, double cnvY) const
{
    return CanvasToRealF(aView, cnvX, cnvY, TwoViewCX(aView), ViewCosSin(aView, -1));
}

int32_t TRastViewControler::CanvasToRealSize(const TRastView& aView, int32_t cnvSize) const
{
    // Divides by the view scale; e.g. 15 canvas units at scale 1.5 are 10 real units.
    return M2dRound(cnvSize / double(aView.ScaleCanvasDivReal));
}

TPoint TRastViewControler::CanvasToRealDXY(const TRastView& aView, int32_t cnvDX, int32_t cnvDY) const
{
    // Converts the magnitude and restores the sign, so -3 and 3 give equal lengths (at scale 2,
    // both M2dRound(1.5)). Clamp32 caps the magnitude of INT32_MIN, which does not fit int32.
    const auto component = [&](int32_t d) {
        const int32_t size = CanvasToRealSize(aView, Clamp32(std::llabs(int64_t(d))));
        return d < 0 ? -size : size;
    };
    return {component(cnvDX), component(cnvDY)};
}

void TRastViewControler::CanvasToRealMinMax(const TRastView& aView, int32_t cnvMinX, int32_t cnvMinY,
                                            int32_t cnvMaxX, int32_t cnvMaxY, int32_t& rlMinX, int32_t& rlMinY,
                                            int32_t& rlMaxX, int32_t& rlMaxY) const
{
    const TCosSin cs = ViewCosSin(aView, -1);
    const double twoCX = TwoViewCX(aView);
    CornerBox(
        cnvMinX, cnvMinY, cnvMaxX, cnvMaxY,
        [&](int32_t x, int32_t y) { return Rounded(CanvasToRealF(aView, x, y, twoCX, cs)); }, rlMinX, rlMinY,
        rlMaxX, rlMaxY);
}

// ---------------------------------------------------------------- image <-> real

TPoint TRastViewControler::ImageToRealXY(const TImageTransform& aTransform, int32_t rlX, int32_t rlY) const
{
    return Rounded(ImageToRealF(aTransform, rlX, rlY, TwoCX(aTransform), ImageCosSin(aTransform, +1)));
}

void TRastViewControler::ImageToRealMinMax(const TImageTransform& t, int32_t aMinX, int32_t aMinY, int32_t aMaxX,
                                           int32_t aMaxY, int32_t& rotMinX, int32_t& rotMinY, int32_t& rotMaxX,
                                           int32_t& rotMaxY) const
{
    // Unlike the other rectangle maps, this one turns the scaled rectangle with RotateRect_Degree
    // instead of mapping four corners through CornerBox.
    TFRect r{double(aMinX) * t.ImgScaleX, double(aMinY) * t.ImgScaleY, double(aMaxX) * t.ImgScaleX,
             double(aMaxY) * t.ImgScaleY};
    if (!IsZero(t.ImgZRotateDegree))
        r = TM2dManager::RotateRect_Degree(t.ImgRotMrCX, t.ImgRotMrCY, r, t.ImgZRotateDegree);
    if (t.ImgMirrorX) {
        // Mirroring reverses x order; e.g. with axis 10, left 2 and right 8 become 18 and 12,
        // hence the swap.
        r.Left = TwoCX(t) - r.Left;
        r.Right = TwoCX(t) - r.Right;
        if (r.Left > r.Right)
            std::swap(r.Left, r.Right);
    }
    // The shift comes last, as in ImageToRealF, and each edge is rounded on its own.
    rotMinX = M2dRound(r.Left + t.ImgShiftX);
    rotMinY = M2dRound(r.Top + t.ImgShiftY);
    rotMaxX = M2dRound(r.Right + t.ImgShiftX);
    rotMaxY = M2dRound(r.Bottom + t.ImgShiftY);
}

TPoint TRastViewControler::RealToImageXY(const TImageTransform& aTransform, int32_t rlX, int32_t rlY) const
{
    // The negated image angle undoes the turn.
    return Rounded(RealToImageF(aTransform, rlX, rlY, TwoCX(aTransform), ImageCosSin(aTransform, -1)));
}

void TRastViewControler::RealToImageMinMax(const TImageTransform& aTransform, int32_t rlMinX, int32_t rlMinY,
                                           int32_t rlMaxX, int32_t rlMaxY, int32_t& imgMinX, int32_t& imgMinY,
                                           int32_t& imgMaxX, int32_t& imgMaxY) const
{
    const TCosSin cs = ImageCosSin(aTransform, -1);
    const double twoCX = TwoCX(aTransform);
    CornerBox(
        rlMinX, rlMinY, rlMaxX, rlMaxY,
        [&](int32_t x, int32_t y) { return Rounded(RealToImageF(aTransform, x, y, twoCX, cs)); }, imgMinX,
        imgMinY, imgMaxX, imgMaxY);
}

// ---------------------------------------------------------------- image <-> canvas

TPoint TRastViewControler::ImageToCanvasXY(const TImageTransform& aTransform, const TRastView& aView, int32_t rlX,
                                           int32_t rlY) const
{
    // Both maps compose in floating point, so the intermediate real point is never rounded.
    return Rounded(ImageToCanvasXY_TFPoint(aTransform, aView, rlX, rlY));
}

TPoint TRastViewControler::ImageToCanvasXY_Quick(const TImageTransform& aTransform, const TRastView& aView,
                                                 int32_t rlX, int32_t rlY, int32_t _2CX, double CosTheta,
                                                 double SinTheta, int32_t _2ViewCX, double ViewCosTheta,
                                                 double ViewSinTheta) const
{
    const TFPoint r = ImageToRealF(aTransform, rlX, rlY, _2CX, {CosTheta, SinTheta});
    return Rounded(RealToCanvasF(aView, r.X, r.Y, _2ViewCX, {ViewCosTheta, ViewSinTheta}));
}

TFPoint TRastViewControler::ImageToCanvasXY_TFPoint(const TImageTransform& aTransform, const TRastView& aView,
                                                    double rlX, double rlY) const
{
    const TFPoint r = ImageToRealF(aTransform, rlX, rlY, TwoCX(aTransform), ImageCosSin(aTransform, +1));
    return RealToCanvasF(aView, r.X, r.Y, TwoViewCX(aView), ViewCosSin(aView, +1));
}

void TRastViewControler::ImageToCanvasMinMax(const TImageTransform& aTransform, const TRastView& aView,
                                             int32_t imgMinX, int32_t imgMinY, int32_t imgMaxX, int32_t imgMaxY,
                                             int32_t& cnvMinX, int32_t& cnvMinY, int32_t& cnvMaxX,
                                             int32_t& cnvMaxY) const
{
    const TCosSin img = ImageCosSin(aTransform, +1);
    const TCosSin view = ViewCosSin(aView, +1);
    // Set-up hoisted out of the four corner maps, in the integer form the _Quick parameters take.
    const int32_t twoCX = 2 * aTransform.ImgRotMrCX;
    const int32_t twoViewCX = 2 * aView.ZCnvCX;
    CornerBox(
        imgMinX, imgMinY, imgMaxX, imgMaxY,
        [&](int32_t x, int32_t y) {
            return ImageToCanvasXY_Quick(aTransform, aView, x, y, twoCX, img.Cos, img.Sin, twoViewCX, view.Cos,
                                         view.Sin);
        },
        cnvMinX, cnvMinY, cnvMaxX, cnvMaxY);
}

TPoint TRastViewControler::CanvasToImageXY(const TRastView& aView, const TImageTransform& aTransform, int32_t cnvX,
                                           int32_t cnvY) const
{
    // Canvas to real, then real to image, both unrounded; only the final image point is rounded.
    const TFPoint r = CanvasToRealF(aView, cnvX, cnvY, TwoViewCX(aView), ViewCosSin(aView, -1));
    return Rounded(RealToImageF(aTransform, r.X, r.Y, TwoCX(aTransform), ImageCosSin(aTransform, -1)));
}

TPoint TRastViewControler::CanvasToImageXY_Quick(const TRastView& aView, const TImageTransform& aTransform,
                                                 int32_t cnvX, int32_t cnvY, int32_t _2CX, double ReverseCosTheta,
                                                 double ReverseSinTheta, int32_t _2ViewCX,
                                                 double ViewReverseCosTheta, double ViewReverseSinTheta) const
{
    const TFPoint r = CanvasToRealF(aView, cnvX, cnvY, _2ViewCX, {ViewReverseCosTheta, ViewReverseSinTheta});
    return Rounded(RealToImageF(aTransform, r.X, r.Y, _2CX, {ReverseCosTheta, ReverseSinTheta}));
}

void TRastViewControler::CanvasToImageMinMax(const TRastView& aView, const TImageTransform& aTransform,
                                             int32_t cnvMinX, int32_t cnvMinY, int32_t cnvMaxX, int32_t cnvMaxY,
                                             int32_t& imgMinX, int32_t& imgMinY, int32_t& imgMaxX,
                                             int32_t& imgMaxY) const
{
    // Both angles are negated because both maps run in reverse.
    const TCosSin img = ImageCosSin(aTransform, -1);
    const TCosSin view = ViewCosSin(aView, -1);
    const int32_t twoCX = 2 * aTransform.ImgRotMrCX;
    const int32_t twoViewCX = 2 * aView.ZCnvCX;
    CornerBox(
        cnvMinX, cnvMinY, cnvMaxX, cnvMaxY,
        [&](int32_t x, int32_t y) {
            return CanvasToImageXY_Quick(aView, aTransform, x, y, twoCX, img.Cos, img.Sin, twoViewCX, view.Cos,
                                         view.Sin);
        },
        imgMinX, imgMinY, imgMaxX, imgMaxY);
}

TPoint TRastViewControler::CanvasToImageDXY(const TRastView& aView, const TImageTransform* pImgTransform,
                                            int32_t cnvDX, int32_t cnvDY) const
{
    // Without a transform, the image offset is zero.
    if (!pImgTransform)
        return {0, 0};
    // Scale alone turns the canvas delta into real units, keeping its sign. The view's mirror and
    // reverse turn about the canvas centre are then applied to that delta as a point, and
    // RealToImageXY applies the image transform, shift included.
    const TPoint d = CanvasToRealDXY(aView, cnvDX, cnvDY);
    TFPoint p{double(d.X), double(d.Y)};
    if (aView.ViewMirrorX)
        p.X = TwoViewCX(aView) - p.X;
    if (!IsZero(aView.ViewDegree)) {
        const TCosSin cs = CosSinOf(-double(aView.ViewDegree));
        p = TM2dManager::RotateXY(aView.ZCnvCX, aView.ZCnvCY, p.X, p.Y, cs.Cos, cs.Sin);
    }
    const TPoint rounded = Rounded(p);
    return RealToImageXY(*pImgTransform, rounded.X, rounded.Y);
}

// ---------------------------------------------------------------- merge

TRastView TRastViewControler::Merge_TRastView_TImageTransForm0(const TImageTransform& t, const TRastView& v) const
{
    // An identity transform returns the view unchanged; otherwise the mirror flag picks the merge.
    if (!HasTransformData(t))
        return v;
    return t.ImgMirrorX ? MergeMirrored(t, v) : MergeUnmirrored(t, v);
}

// Callers and stored views rely on these steps and their roundings as they are.
TRastView TRastViewControler::MergeUnmirrored(const TImageTransform& t, const TRastView& v) const
{
    TRastView r = v;
    // Without a mirror the turns simply add, with each term and the sum passed through
    // RegularDegree_Float; e.g. view 30 and image 50 give 80.
    r.ViewDegree = static_cast<float>(TM2dManager::RegularDegree_Float(
        TM2dManager::RegularDegree_Float(v.ViewDegree) + TM2dManager::RegularDegree_Float(t.ImgZRotateDegree)));
    // The view turns about the image's origin; a transform turning about another centre moves
    // that origin by (centre - turned centre), which joins the shift.
    double sx = t.ImgShiftX, sy = t.ImgShiftY;
    if (!IsZero(t.ImgZRotateDegree)) {
        const TCosSin cs = CosSinOf(t.ImgZRotateDegree);
        const TFPoint turned = TM2dManager::RotateXY(0, 0, t.ImgRotMrCX, t.ImgRotMrCY, cs.Cos, cs.Sin);
        sx += t.ImgRotMrCX - turned.X;
        sy += t.ImgRotMrCY - turned.Y;
    }
    // Expresses the shift along the merged view's axes by turning it about the view centre by
    // minus the merged angle.
    if (!IsZero(r.ViewDegree)) {
        const TCosSin cs = CosSinOf(-double(r.ViewDegree));
        const TFPoint p = TM2dManager::RotateXY(v.ZCX, v.ZCY, sx, sy, cs.Cos, cs.Sin);
        sx = p.X;
        sy = p.Y;
    }
    // The new real centre is the view centre moved against the shift.
    TPoint p{Clamp32(int64_t(v.ZCX) - M2dRound(sx)), Clamp32(int64_t(v.ZCY) - M2dRound(sy))};
    ViewAt(r, p);
    // ImgScaleX alone sets k; e.g. ImgScaleX 2 on view scale 1.5 gives 3, and a centre of (100,
    // 60) becomes (50, 30).
    double k = 1.0;
    double scale = v.ScaleCanvasDivReal;
    if (!IsZero(t.ImgScaleX)) {
        k = t.ImgScaleX;
        scale = double(v.ScaleCanvasDivReal) * k;
    }
    p = {M2dRound(p.X / k), M2dRound(p.Y / k)};
    // RefreshView4 works around the centre set by the first ViewAt and sizes the window for the
    // new scale; the final ViewAt then moves to the scaled centre.
    RefreshView4(r, scale);
    // Turns the scaled centre about the origin by the original view angle, not the merged one.
    if (!IsZero(v.ViewDegree)) {
        const TCosSin cs = CosSinOf(v.ViewDegree);
        p = Rounded(TM2dManager::RotateXY(0, 0, p.X, p.Y, cs.Cos, cs.Sin));
    }
    ViewAt(r, p);
    return r;
}

TRastView TRastViewControler::MergeMirrored(const TImageTransform& t, const TRastView& v) const
{
    TRastView r = v;
    // A view has one scale, so the X scale stands for both; a negative scale is a half turn.
    TImageTransform uniform = t;
    // A zero X scale counts as 1.
    uniform.ImgScaleX = uniform.ImgScaleY = IsZero(t.ImgScaleX) ? 1.0f : t.ImgScaleX;
    const double k = std::abs(double(uniform.ImgScaleX));
    // E.g. ImgScaleX -2 gives k = 2 and adds 180 to the image angle.
    const double imgDegree = double(t.ImgZRotateDegree) + (uniform.ImgScaleX < 0 ? 180.0 : 0.0);
    // Canvas = view mirror . view turn . image mirror . image turn. Moving the image's mirror
    // out past the view's turn reverses that turn, and the two mirrors then cancel or add.
    r.ViewDegree = static_cast<float>(TM2dManager::RegularDegree_Float(
        TM2dManager::RegularDegree_Float(-double(v.ViewDegree)) + TM2dManager::RegularDegree_Float(imgDegree)));
    // Toggles the mirror, so a mirrored view loses it and an unmirrored one gains it. For the
    // angle, view 30 and image 50 give -30 + 50 = 20 before normalisation.
    r.ViewMirrorX = v.ViewMirrorX ? 0 : kTrue;
    // Scales about the view's own centre for now; the ViewAt below replaces that centre.
    RefreshView4(r, double(v.ScaleCanvasDivReal) * k);
    // The image point the transform puts at the view's centre is the merged view's centre.
    const TFPoint centre = RealToImageF(uniform, v.ZCX, v.ZCY, TwoCX(t), ImageCosSin(t, -1));
    // The inverse uses t's own angle and centre; a negative uniform scale enters only through
    // RealToImageF's division, which flips both axes.
    ViewAt(r, Rounded(centre));
    return r;
}
