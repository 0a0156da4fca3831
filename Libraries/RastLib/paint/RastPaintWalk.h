#pragma once
// The painter's shared scaffold: canvas addressing, the clip rectangle, the two column
// tables and the four ways of walking the clip rectangle. A kernel supplies the pixel
// operation: Row(iy) selects image row iy (counted from the top of the image), then
// Pixel(cnvRow, x, ix) paints image column ix of that row onto canvas column x.
#include "M2dManage.h"
#include "M2dQuery.h"
#include "RastTypes.h"
#include "RastViewControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace RastPaintDetail {

// Shared by every paint call; each call overwrites them. Zero pages until touched.
extern int32_t ColumnTableInt[kMaxRowPixels];
extern float ColumnTableFloat[kMaxRowPixels];

struct TCanvasDesc {
    uint8_t* Scan0 = nullptr;
    int32_t RowBytes = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BytesPerPixel = 0; // 0: one bit per pixel
    bool DIBUpWard = false;

    uint8_t* Row(int32_t y) const
    {
        const int32_t stored = DIBUpWard ? Height - 1 - y : y;
        return Scan0 + static_cast<ptrdiff_t>(stored) * RowBytes;
    }
};

struct TImageDesc {
    const uint8_t* Scan0 = nullptr;
    int32_t RowBytes = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool DIBUpWard = false;

    const uint8_t* Row(int32_t y) const
    {
        const int32_t stored = DIBUpWard ? Height - 1 - y : y;
        return Scan0 + static_cast<ptrdiff_t>(stored) * RowBytes;
    }
};

// True when rows of aRowBytes hold aWidth pixels of aBytesPerPixel bytes (0: one bit).
inline bool RowsHoldPixels(int32_t aRowBytes, int32_t aWidth, int32_t aBytesPerPixel)
{
    const int64_t need = aBytesPerPixel == 0 ? (int64_t(aWidth) + 7) / 8 : int64_t(aWidth) * aBytesPerPixel;
    return std::llabs(int64_t(aRowBytes)) >= need;
}

enum class TPaintVariant { AxisAligned, ViewRotated, Transformed, TransformedViewRotated };

inline bool ViewIsTurned(const TRastView& v)
{
    return !TM2dQueryer::IsEqual_Float(v.ViewDegree, 0.0) || v.ViewMirrorX != 0;
}

// Drops a transform without data; picks the variant for what remains.
inline TPaintVariant ChooseVariant(const TImageTransform*& pTransform, const TRastView& v)
{
    if (pTransform && !RastViewControler->HasTransformData(*pTransform))
        pTransform = nullptr;
    if (pTransform)
        return ViewIsTurned(v) ? TPaintVariant::TransformedViewRotated : TPaintVariant::Transformed;
    return ViewIsTurned(v) ? TPaintVariant::ViewRotated : TPaintVariant::AxisAligned;
}

// The view's canvas rectangle within the canvas, cut to the image's canvas bounding box.
// Empty unless at least two columns and two rows remain.
inline bool ClipRect(const TRastView& v, const TImageTransform* pTransform, const TCanvasDesc& c, int32_t imgW,
                     int32_t imgH, TRect& clip)
{
    clip = {std::max(v.ZCnvMinX, 0), std::max(v.ZCnvMinY, 0), std::min(v.ZCnvMaxX, c.Width - 1),
            std::min(v.ZCnvMaxY, c.Height - 1)};
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (pTransform)
        RastViewControler->ImageToCanvasMinMax(*pTransform, v, 0, 0, imgW - 1, imgH - 1, minX, minY, maxX, maxY);
    else
        RastViewControler->RealToCanvasMinMax(v, 0, 0, imgW - 1, imgH - 1, minX, minY, maxX, maxY);
    clip.Left = std::max(clip.Left, minX);
    clip.Top = std::max(clip.Top, minY);
    clip.Right = std::min(clip.Right, maxX);
    clip.Bottom = std::min(clip.Bottom, maxY);
    return clip.Top < clip.Bottom && clip.Left < clip.Right;
}

inline bool InRange(int32_t v, int32_t size) { return static_cast<uint32_t>(v) < static_cast<uint32_t>(size); }

// Table index of a rounded column; 64-bit so that an out-of-range rounding cannot overflow.
inline bool TableIndex(double x, int32_t lo, int32_t count, int32_t& index)
{
    const int64_t i = int64_t(M2dRound(x)) - lo;
    index = static_cast<int32_t>(i);
    return i >= 0 && i < count;
}

struct TCosSin {
    double Cos = 1;
    double Sin = 0;
};

inline TCosSin CosSinOf(double aDegree)
{
    const double r = TM2dManager::DegreeToRadian(aDegree);
    return {std::cos(r), std::sin(r)};
}

// Canvas position -> the unturned canvas position it shows (mirror, then rotation by -ViewDegree).
struct TViewUnturn {
    explicit TViewUnturn(const TRastView& v)
        : Mirror(v.ViewMirrorX != 0), CX(v.ZCnvCX), CY(v.ZCnvCY), Reverse(CosSinOf(-double(v.ViewDegree)))
    {
    }
    TFPoint operator()(double x, double y) const
    {
        if (Mirror)
            x = 2 * CX - x;
        return TM2dManager::RotateXY(CX, CY, x, y, Reverse.Cos, Reverse.Sin);
    }
    bool Mirror;
    double CX, CY;
    TCosSin Reverse;
};

// Rounded X range of the unturned clip corners, widened by one column on each side so
// that rounding of inner points never leaves it. False when it exceeds the table.
inline bool UnturnedRange(const TViewUnturn& unturn, const TRect& clip, int32_t& lo, int32_t& count)
{
    const TFPoint corners[4] = {unturn(clip.Left, clip.Top), unturn(clip.Right, clip.Top),
                                unturn(clip.Right, clip.Bottom), unturn(clip.Left, clip.Bottom)};
    double minX = corners[0].X, maxX = corners[0].X;
    for (const TFPoint& p : corners) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
    }
    const int64_t first = int64_t(M2dRound(minX)) - 1;
    const int64_t last = int64_t(M2dRound(maxX)) + 1;
    if (!std::isfinite(minX) || !std::isfinite(maxX) || last - first + 1 > kMaxRowPixels || first < INT32_MIN)
        return false;
    lo = static_cast<int32_t>(first);
    count = static_cast<int32_t>(last - first + 1);
    return true;
}

// No transform, view neither turned nor mirrored: one column-table read per pixel.
template <class TKernel>
void WalkAxisAligned(const TRastView& v, const TCanvasDesc& c, const TRect& clip, int32_t imgW, int32_t imgH,
                     TKernel& k)
{
    const int32_t n = clip.Right - clip.Left + 1;
    int32_t* const col = ColumnTableInt;
    int32_t first = -1, last = -1, valid = 0;
    for (int32_t i = 0; i < n; ++i) {
        col[i] = TRastViewControler::CanvasToRealX(v, clip.Left + i);
        if (InRange(col[i], imgW)) {
            if (first < 0)
                first = i;
            last = i;
            ++valid;
        }
    }
    if (first < 0)
        return;
    // A view of positive scale maps the columns in order, so the painted ones form one run.
    const bool oneRun = valid == last - first + 1;
    for (int32_t y = clip.Top; y <= clip.Bottom; ++y) {
        const int32_t ry = TRastViewControler::CanvasToRealY(v, y);
        if (!InRange(ry, imgH))
            continue;
        k.Row(ry);
        uint8_t* const row = c.Row(y);
        if (oneRun) {
            for (int32_t i = first; i <= last; ++i)
                k.Pixel(row, clip.Left + i, col[i]);
        } else {
            for (int32_t i = first; i <= last; ++i)
                if (InRange(col[i], imgW))
                    k.Pixel(row, clip.Left + i, col[i]);
        }
    }
}

// No transform, view turned or mirrored: every pixel is unturned, then looked up.
template <class TKernel>
void WalkViewRotated(const TRastView& v, const TCanvasDesc& c, const TRect& clip, int32_t imgW, int32_t imgH,
                     TKernel& k)
{
    const TViewUnturn unturn(v);
    int32_t lo = 0, count = 0;
    if (!UnturnedRange(unturn, clip, lo, count))
        return;
    int32_t* const col = ColumnTableInt;
    for (int32_t i = 0; i < count; ++i)
        col[i] = TRastViewControler::CanvasToRealX(v, lo + i);
    for (int32_t y = clip.Top; y <= clip.Bottom; ++y) {
        uint8_t* const row = c.Row(y);
        for (int32_t x = clip.Left; x <= clip.Right; ++x) {
            const TFPoint q = unturn(x, y);
            const int32_t ry = TRastViewControler::CanvasToRealY(v, M2dRound(q.Y));
            if (!InRange(ry, imgH))
                continue;
            int32_t index = 0;
            if (!TableIndex(q.X, lo, count, index))
                continue;
            const int32_t rx = col[index];
            if (!InRange(rx, imgW))
                continue;
            k.Row(ry);
            k.Pixel(row, x, rx);
        }
    }
}

// Real X less the image shift, mirrored about the transform's centre when it mirrors.
inline float TransformedColumn(const TRastView& v, const TImageTransform& t, int32_t x)
{
    double value = v.ZCX + (double(x) - v.ZCnvCX) / double(v.ScaleCanvasDivReal) - t.ImgShiftX;
    if (t.ImgMirrorX)
        value = 2.0 * t.ImgRotMrCX - value;
    return static_cast<float>(value);
}

// Real point (column value, vy) back to the image pixel; false when outside the image.
struct TImageUnturn {
    explicit TImageUnturn(const TImageTransform& t)
        : CX(t.ImgRotMrCX), CY(t.ImgRotMrCY), ScaleX(t.ImgScaleX), ScaleY(t.ImgScaleY),
          Reverse(CosSinOf(-double(t.ImgZRotateDegree)))
    {
    }
    bool operator()(double columnValue, double vy, int32_t imgW, int32_t imgH, int32_t& ix, int32_t& iy) const
    {
        const TFPoint p = TM2dManager::RotateXY(CX, CY, columnValue, vy, Reverse.Cos, Reverse.Sin);
        iy = M2dRound(p.Y / ScaleY);
        if (!InRange(iy, imgH))
            return false;
        ix = M2dRound(p.X / ScaleX);
        return InRange(ix, imgW);
    }
    double CX, CY, ScaleX, ScaleY;
    TCosSin Reverse;
};

inline double TransformedRow(const TRastView& v, const TImageTransform& t, double y)
{
    return v.ZCY + (y - v.ZCnvCY) / double(v.ScaleCanvasDivReal) - t.ImgShiftY;
}

// Transform with data, view neither turned nor mirrored.
template <class TKernel>
void WalkTransformed(const TImageTransform& t, const TRastView& v, const TCanvasDesc& c, const TRect& clip,
                     int32_t imgW, int32_t imgH, TKernel& k)
{
    const TImageUnturn toImage(t);
    float* const col = ColumnTableFloat;
    const int32_t n = clip.Right - clip.Left + 1;
    for (int32_t i = 0; i < n; ++i)
        col[i] = TransformedColumn(v, t, clip.Left + i);
    for (int32_t y = clip.Top; y <= clip.Bottom; ++y) {
        uint8_t* const row = c.Row(y);
        const double vy = TransformedRow(v, t, y);
        for (int32_t i = 0; i < n; ++i) {
            int32_t ix = 0, iy = 0;
            if (!toImage(col[i], vy, imgW, imgH, ix, iy))
                continue;
            k.Row(iy);
            k.Pixel(row, clip.Left + i, ix);
        }
    }
}

// Transform with data and a turned or mirrored view.
template <class TKernel>
void WalkTransformedViewRotated(const TImageTransform& t, const TRastView& v, const TCanvasDesc& c,
                                const TRect& clip, int32_t imgW, int32_t imgH, TKernel& k)
{
    const TViewUnturn unturn(v);
    const TImageUnturn toImage(t);
    int32_t lo = 0, count = 0;
    if (!UnturnedRange(unturn, clip, lo, count))
        return;
    float* const col = ColumnTableFloat;
    for (int32_t i = 0; i < count; ++i)
        col[i] = TransformedColumn(v, t, lo + i);
    for (int32_t y = clip.Top; y <= clip.Bottom; ++y) {
        uint8_t* const row = c.Row(y);
        for (int32_t x = clip.Left; x <= clip.Right; ++x) {
            const TFPoint q = unturn(x, y);
            int32_t index = 0;
            if (!TableIndex(q.X, lo, count, index))
                continue;
            int32_t ix = 0, iy = 0;
            if (!toImage(col[index], TransformedRow(v, t, q.Y), imgW, imgH, ix, iy))
                continue;
            k.Row(iy);
            k.Pixel(row, x, ix);
        }
    }
}

// Computes the clip rectangle for the variant and walks it with the kernel.
template <class TKernel>
void Walk(TPaintVariant aVariant, const TImageTransform* pTransform, const TRastView& v, const TCanvasDesc& c,
          int32_t imgW, int32_t imgH, TKernel& k)
{
    const bool transformed =
        aVariant == TPaintVariant::Transformed || aVariant == TPaintVariant::TransformedViewRotated;
    if (transformed && !pTransform)
        return;
    TRect clip;
    if (!ClipRect(v, transformed ? pTransform : nullptr, c, imgW, imgH, clip))
        return;
    if (int64_t(clip.Right) - clip.Left + 1 > kMaxRowPixels)
        return; // wider than the column tables
    switch (aVariant) {
    case TPaintVariant::AxisAligned:
        WalkAxisAligned(v, c, clip, imgW, imgH, k);
        break;
    case TPaintVariant::ViewRotated:
        WalkViewRotated(v, c, clip, imgW, imgH, k);
        break;
    case TPaintVariant::Transformed:
        WalkTransformed(*pTransform, v, c, clip, imgW, imgH, k);
        break;
    case TPaintVariant::TransformedViewRotated:
        WalkTransformedViewRotated(*pTransform, v, c, clip, imgW, imgH, k);
        break;
    }
}

} // namespace RastPaintDetail
