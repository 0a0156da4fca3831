/*
 * Paints a source bitmap onto a canvas bitmap through a view and an optional image transform, and
 * fills canvas rectangles with one colour. The bitmap entry points map both bitmaps, or take ready
 * row pointers, and pass raw rows and pixel formats to PaintScan0_A. PaintScan0_A picks a byte
 * copy, a colour-table or a 1-bit path from the image format. Each path checks the geometry,
 * describes canvas and image, and gives Walk a small kernel: Row picks the image row, Pixel writes
 * one canvas pixel from one image column. The fills clip their rectangle, fill the first span and
 * repeat it down the rows.
 */
#include "RastPaint.h"

#include "M2dManage.h"
#include "M2dQuery.h"
#include "RastManage.h"
#include "RastPaintWalk.h"
#include "RastViewControl.h"

#include <cstring>

TRastPainter* RastPainter = nullptr;

namespace RastPaintDetail {
// Column tables shared by every call, one entry per column up to kMaxRowPixels; RastRLE refuses
// rows wider than that limit, so images it decodes fit them.
alignas(64) int32_t ColumnTableInt[kMaxRowPixels];
alignas(64) float ColumnTableFloat[kMaxRowPixels];
} // namespace RastPaintDetail

using namespace RastPaintDetail;

namespace {

// Constructor argument for each of the three line arrays; ReturnMemory later swaps all three for
// empty ones.
constexpr int32_t kInitialLines = 768;
// Only this exact value clears bits in FillScan0_1Bit; any other colour, including a black with
// less alpha, sets them.
constexpr TAlphaColor kOpaqueBlack = 0xff000000;
// A 1-bit pixel expanded to 3 or 4 bytes: set bit black (00 00 00 00), clear bit white (FF FF FF 7F).
constexpr uint8_t kBitSetPixel[4] = {0x00, 0x00, 0x00, 0x00};
// At most four bytes are copied, so a 3-byte canvas gets FF FF FF without the 7F, and bytes after
// the fourth of a wider pixel are left as they were.
constexpr uint8_t kBitClearPixel[4] = {0xFF, 0xFF, 0xFF, 0x7F};

// Keeps a bitmap mapped for as long as it lives.
struct TMappedBitmap {
    // GetTBitmapScan0Data fills the row pointer, row stride, depth, orientation and map data that
    // every later access here reads.
    explicit TMappedBitmap(TBitmap* aBmp, TMapAccess aAccess) : Bmp(aBmp)
    {
        RastManager->GetTBitmapScan0Data(Bmp, Scan0, RowBytes, BitsPerPixel, DIBUpWard, Data, aAccess);
    }
    // Copying is deleted below so the bitmap is unmapped exactly once, when this object goes out
    // of scope.
    ~TMappedBitmap()
    {
        if (Bmp)
            Bmp->Unmap(Data);
    }
    TMappedBitmap(const TMappedBitmap&) = delete;
    TMappedBitmap& operator=(const TMappedBitmap&) = delete;

    TBitmap* Bmp;
    uint8_t* Scan0 = nullptr;
    int32_t RowBytes = 0;
    int32_t BitsPerPixel = 0;
    bool DIBUpWard = false;
    TBitmapData Data;
};

// Copies the first CnvBpp bytes of each image pixel; 0 means the sizes are only known at run time.
template <int CnvBpp, int ImgBpp>
struct TCopyKernel {
    // Image rows are reached through this descriptor, which the paint lambdas set before the walk
    // starts.
    TImageDesc Img;
    int32_t CnvBytes = CnvBpp;
    int32_t ImgBytes = ImgBpp;
    const uint8_t* Src = nullptr;

    // Pixel reads through Src, so Row must be called for an image row before any Pixel of it.
    void Row(int32_t iy) { Src = Img.Row(iy); }
    // Image column ix goes to canvas column x: with <3, 4>, ix = 2 reads bytes 8..10 and x = 5
    // writes bytes 15..17, dropping the fourth image byte.
    void Pixel(uint8_t* cnvRow, int32_t x, int32_t ix) const
    {
        if constexpr (CnvBpp > 0)
            std::memcpy(cnvRow + ptrdiff_t(x) * CnvBpp, Src + ptrdiff_t(ix) * ImgBpp, CnvBpp);
        else
            std::memcpy(cnvRow + ptrdiff_t(x) * CnvBytes, Src + ptrdiff_t(ix) * ImgBytes, CnvBytes);
    }
};

// An 8-bit index into the colour table; the first bytes of the entry go to the canvas.
template <int CnvBpp>
struct TPaletteKernel {
    TImageDesc Img;
    const TColorTable* Table = nullptr;
    int32_t CnvBytes = CnvBpp;
    const uint8_t* Src = nullptr;

    void Row(int32_t iy) { Src = Img.Row(iy); }
    void Pixel(uint8_t* cnvRow, int32_t x, int32_t ix) const
    {
        // The index byte picks one of 256 entries; Table must be set first, since it starts null.
        const TBGR32& entry = (*Table)[Src[ix]];
        // A TBGR32 entry is four bytes, so no more than four are copied and bytes after the fourth
        // of a wider canvas pixel keep their value.
        std::memcpy(cnvRow + ptrdiff_t(x) * CnvBytes, &entry, std::min<int32_t>(CnvBytes, 4));
    }
};

// Bits run from the most significant bit of each byte: x = 10 tests byte 1 with mask 0x80 >> 2 =
// 0x20.
inline bool BitAt(const uint8_t* row, int32_t x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

struct TBitKernel {
    TImageDesc Img;
    int32_t CnvBytes = 0;
    const uint8_t* Src = nullptr;

    void Row(int32_t iy) { Src = Img.Row(iy); }
    void Pixel(uint8_t* cnvRow, int32_t x, int32_t ix) const
    {
        const bool set = BitAt(Src, ix);
        // A zero pixel width means a 1-bit canvas with the same bit order as the image, so only
        // the target bit changes.
        if (CnvBytes == 0) {
            uint8_t& b = cnvRow[x >> 3];
            const uint8_t mask = uint8_t(0x80 >> (x & 7));
            b = set ? uint8_t(b | mask) : uint8_t(b & ~mask);
        } else if (CnvBytes == 1) {
            // On 8-bit canvases a set bit writes 255, while on wider canvases a set bit writes the
            // all-zero pixel.
            cnvRow[x] = set ? 255 : 0;
        } else {
            std::memcpy(cnvRow + ptrdiff_t(x) * CnvBytes, set ? kBitSetPixel : kBitClearPixel,
                        std::min<int32_t>(CnvBytes, 4));
        }
    }
};

template <class TKernel>
void PaintWith(const TImageTransform* pTransform, const TRastView& v, const TCanvasDesc& c, const TImageDesc& img,
               TKernel& k)
{
    // ChooseVariant chooses the walk from the transform and the view; the kernel does the
    // per-pixel work.
    const TPaintVariant variant = ChooseVariant(pTransform, v);
    Walk(variant, pTransform, v, c, img.Width, img.Height, k);
}

// Zero bytes per pixel checks rows as packed bits; the 1-bit paths pass that.
bool UsableImage(const uint8_t* scan0, int32_t rowBytes, int32_t w, int32_t h, int32_t bytesPerPixel)
{
    return scan0 && w > 0 && h > 0 && RowsHoldPixels(rowBytes, w, bytesPerPixel);
}

// A grey ramp: the platform's bitmaps carry no palette of their own.
TColorTable GreyColorTable()
{
    // The ramp is what the table holds when GetTColorTable is called with no bitmap; count is not
    // read after the call.
    TColorTable table;
    for (int i = 0; i < 256; ++i)
        table[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
    int32_t count = 0;
    RastManager->GetTColorTable(nullptr, table, count);
    return table;
}

bool IsOneOf(TPixelFormat f, std::initializer_list<TPixelFormat> formats)
{
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}

} // namespace

TRastPainter::TRastPainter()
    : FPImgLines24(kInitialLines), FPAlphaLines24(kInitialLines), FPImgLines8(kInitialLines)
{
    RegisterUnitFileName(QStringLiteral("TRastPainter"));
}

TRastPainter::~TRastPainter() = default;

void TRastPainter::ReleaseOwned() { ReturnMemory(); }

// Swapping with empty temporaries hands the old storage to objects destroyed at the end of each
// statement.
void TRastPainter::ReturnMemory()
{
    TPConstRGB8sArray().swap(FPImgLines8);
    TPConstBGR24sArray().swap(FPImgLines24);
    TPConstBGR24sArray().swap(FPAlphaLines24);
}

// ---------------------------------------------------------------- fill

void TRastPainter::FillScan0(uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight,
                             TAlphaColor aColor, int32_t cnvBytesPerPixel, const TRect* pFillRect) const
{
    // A null canvas, non-positive sizes or rows too short for their pixels leave the canvas
    // untouched.
    if (!CnvScan0 || cnvBytesPerPixel <= 0 || CnvWidth <= 0 || CnvHeight <= 0
        || !RowsHoldPixels(cnvRowBytes, CnvWidth, cnvBytesPerPixel))
        return;
    TRect r{0, 0, CnvWidth - 1, CnvHeight - 1};
    if (pFillRect) {
        // The rectangle is normalised, then clipped: (-5, 2, 20, 9) on a 16 x 8 canvas becomes (0,
        // 2, 15, 7).
        r = TM2dManager::Regular_TRect(*pFillRect);
        r = {std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, CnvWidth - 1),
             std::min(r.Bottom, CnvHeight - 1)};
        // A rectangle wholly outside the canvas fills nothing.
        if (r.Bottom < r.Top || r.Right < r.Left)
            return;
    }
    // The upward flag is passed as false whatever the bitmap's real orientation.
    const TCanvasDesc c{CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, cnvBytesPerPixel, false};
    // Colour bytes in memory order from the low byte up: 0xFF102030 gives 30 20 10 FF.
    const uint8_t bytes[4] = {uint8_t(aColor), uint8_t(aColor >> 8), uint8_t(aColor >> 16), uint8_t(aColor >> 24)};
    const int32_t pixelBytes = std::min(cnvBytesPerPixel, 4);
    const ptrdiff_t spanBytes = ptrdiff_t(r.Right - r.Left + 1) * cnvBytesPerPixel;
    const auto fillSpan = [&](uint8_t* span) {
        // One-byte pixels take only the lowest colour byte.
        if (cnvBytesPerPixel == 1) {
            std::memset(span, bytes[0], spanBytes);
            return;
        }
        for (ptrdiff_t at = 0; at < spanBytes; at += cnvBytesPerPixel)
            std::memcpy(span + at, bytes, pixelBytes);
    };
    // Only the first span is built pixel by pixel; the rows below copy it.
    uint8_t* const firstSpan = c.Row(r.Top) + ptrdiff_t(r.Left) * cnvBytesPerPixel;
    fillSpan(firstSpan);
    for (int32_t y = r.Top + 1; y <= r.Bottom; ++y) {
        uint8_t* const span = c.Row(y) + ptrdiff_t(r.Left) * cnvBytesPerPixel;
        // Bytes past the fourth of a wide pixel keep their value, so only whole spans are copied.
        if (cnvBytesPerPixel <= 4)
            std::memcpy(span, firstSpan, spanBytes);
        else
            fillSpan(span);
    }
}

void TRastPainter::FillScan0_A(uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight,
                               TAlphaColor aColor, int32_t cnvBytesPerPixel, const TRect* pFillRect) const
{
    FillScan0(CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, aColor, cnvBytesPerPixel, pFillRect);
}

// Pointer, stride and pixel width come from the parameter block, while width and height come from
// the bitmap itself.
void TRastPainter::FillScan0_TScan0Param(TBitmap* cnvBmp, const TScan0Param& cnvScan0Param, TAlphaColor aColor,
                                         const TRect* pFillRect) const
{
    if (!cnvBmp)
        return;
    FillScan0_A(cnvScan0Param.spScan0, cnvScan0Param.spRowBytes, cnvBmp->Width(), cnvBmp->Height(), aColor,
                cnvScan0Param.spBytesPerPixel, pFillRect);
}

void TRastPainter::FillScan0_1Bit(uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight,
                                  TAlphaColor aColor, const TRect* pFillRect) const
{
    if (!CnvScan0 || CnvWidth <= 0 || CnvHeight <= 0 || !RowsHoldPixels(cnvRowBytes, CnvWidth, 0))
        return;
    // Any colour other than opaque black fills with set bits.
    const uint8_t fill = aColor == kOpaqueBlack ? 0x00 : 0xFF;
    const TCanvasDesc c{CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, 0, false};
    if (!pFillRect) {
        for (int32_t y = 0; y < CnvHeight; ++y)
            std::memset(c.Row(y), fill, std::llabs(int64_t(cnvRowBytes)));
        return;
    }
    TRect r = TM2dManager::Regular_TRect(*pFillRect);
    r = {std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, CnvWidth - 1), std::min(r.Bottom, CnvHeight - 1)};
    if (r.Bottom < r.Top || r.Right < r.Left)
        return;
    for (int32_t y = r.Top; y <= r.Bottom; ++y) {
        uint8_t* const row = c.Row(y);
        // Edge bytes get only the bits of the rectangle's own columns.
        for (int32_t byte = r.Left >> 3; byte <= (r.Right >> 3); ++byte) {
            // For Left = 3, Right = 12: byte 0 has bits 3..7, mask 0x1F; byte 1 has bits 0..4,
            // mask 0xF8.
            const int32_t from = std::max(r.Left, byte * 8) - byte * 8;
            const int32_t to = std::min(r.Right, byte * 8 + 7) - byte * 8;
            const uint8_t mask = uint8_t((0xFF >> from) & (0xFF << (7 - to)));
            // Bits outside the mask keep their old value, so neighbours of the rectangle are not
            // disturbed.
            row[byte] = uint8_t((row[byte] & ~mask) | (fill & mask));
        }
    }
}

void TRastPainter::FillTBitmap(TBitmap* aBmp, TAlphaColor aColor, const TRect* pFillRect) const
{
    if (!aBmp || aBmp->Width() <= 0 || aBmp->Height() <= 0)
        return;
    TMappedBitmap m(aBmp, TMapAccess::Write);
    // Format L goes to the bit fill; other formats need at least 8 bits per pixel, and anything
    // shallower is left unfilled.
    if (aBmp->PixelFormat() == TPixelFormat::L)
        FillScan0_1Bit(m.Scan0, m.RowBytes, aBmp->Width(), aBmp->Height(), aColor, pFillRect);
    else if (m.BitsPerPixel >= 8)
        FillScan0_A(m.Scan0, m.RowBytes, aBmp->Width(), aBmp->Height(), aColor, m.BitsPerPixel / 8, pFillRect);
}

// ---------------------------------------------------------------- opaque paint

void TRastPainter::PaintTBitmap(const TImageTransform* pImgTransform, const TRastView& aView, TBitmap* CnvBmp,
                                TBitmap* ImgBmp) const
{
    // Both bitmaps stay mapped until this method returns, and canvases below 8 bits per pixel are
    // not painted on this path.
    if (!CnvBmp || !ImgBmp || CnvBmp->Width() <= 0 || CnvBmp->Height() <= 0 || ImgBmp->Width() <= 0
        || ImgBmp->Height() <= 0)
        return;
    TMappedBitmap cnv(CnvBmp, TMapAccess::ReadWrite);
    TMappedBitmap img(ImgBmp, TMapAccess::ReadWrite);
    if (cnv.BitsPerPixel < 8)
        return;
    PaintScan0_A(pImgTransform, aView, CnvBmp, ImgBmp, cnv.Scan0, cnv.RowBytes, CnvBmp->Width(), CnvBmp->Height(),
                 CnvBmp->PixelFormat(), img.Scan0, img.RowBytes, ImgBmp->Width(), ImgBmp->Height(),
                 ImgBmp->PixelFormat(), cnv.BitsPerPixel / 8, img.BitsPerPixel / 8, cnv.DIBUpWard, img.DIBUpWard);
}

void TRastPainter::PaintScan0_TScan0Param(const TImageTransform* pImgTransform, const TRastView& aView,
                                          TBitmap* cnvBmp, TBitmap* imgBmp, const TScan0Param& cnvScan0Param,
                                          const TScan0Param& imgScan0Param) const
{
    if (!cnvBmp || !imgBmp)
        return;
    // The nonzero test turns the parameter block's orientation values into bools.
    PaintScan0_A(pImgTransform, aView, cnvBmp, imgBmp, cnvScan0Param.spScan0, cnvScan0Param.spRowBytes,
                 cnvBmp->Width(), cnvBmp->Height(), cnvScan0Param.spPxlFormat, imgScan0Param.spScan0,
                 imgScan0Param.spRowBytes, imgBmp->Width(), imgBmp->Height(), imgScan0Param.spPxlFormat,
                 cnvScan0Param.spBytesPerPixel, imgScan0Param.spBytesPerPixel, cnvScan0Param.spDIBUpWard != 0,
                 imgScan0Param.spDIBUpWard != 0);
}

void TRastPainter::PaintScan0_A(const TImageTransform* pImgTransform, const TRastView& aView, TBitmap*, TBitmap*,
                                uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight,
                                TPixelFormat cnvPxlFormat, const uint8_t* ImgScan0, int32_t ImgRowBytes,
                                int32_t ImgWidth, int32_t ImgHeight, TPixelFormat imgPxlFormat,
                                int32_t cnvBytesPerPixel, int32_t imgBytesPerPixel, bool cnvDIBUpWard,
                                bool ImgDIBUpWard) const
{
    using F = TPixelFormat;
    if (cnvBytesPerPixel <= 0 || imgBytesPerPixel <= 0)
        return;
    const auto copy = [&] {
        PaintScan0(pImgTransform, aView, CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, ImgScan0, ImgRowBytes,
                   ImgWidth, ImgHeight, cnvBytesPerPixel, imgBytesPerPixel, cnvDIBUpWard, ImgDIBUpWard);
    };
    // Copies move bytes as stored, so R-first and B-first formats are not reordered against each
    // other; RGB or BGR images are copied only onto BGR canvases.
    switch (imgPxlFormat) {
    case F::RGB:
    case F::BGR:
        if (cnvPxlFormat == F::BGR)
            copy();
        break;
    case F::RGBA:
    case F::BGRA:
        if (IsOneOf(cnvPxlFormat, {F::RGB, F::RGBA, F::BGR, F::BGRA}))
            copy();
        break;
    // A 1-bit image goes to the bit kernel whatever the canvas format.
    case F::L:
        PaintScan0_1Bit(pImgTransform, aView, CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, cnvBytesPerPixel, ImgScan0,
                        ImgRowBytes, ImgWidth, ImgHeight, cnvDIBUpWard, ImgDIBUpWard);
        break;
    // An 8-bit image is spread through the grey table onto 3-byte canvases and copied byte for
    // byte onto 8-bit ones; other canvas formats and other image formats are not painted.
    case F::A:
        if (cnvPxlFormat == F::RGB || cnvPxlFormat == F::BGR) {
            const TColorTable table = GreyColorTable();
            PaintScan0_TColorTable(pImgTransform, aView, CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, ImgScan0,
                                   ImgRowBytes, ImgWidth, ImgHeight, table, cnvBytesPerPixel, imgBytesPerPixel,
                                   cnvDIBUpWard, ImgDIBUpWard);
        } else if (cnvPxlFormat == F::A) {
            copy();
        }
        break;
    default:
        break;
    }
}

void TRastPainter::PaintScan0(const TImageTransform* pImgTransform, const TRastView& aView, uint8_t* CnvScan0,
                              int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight, const uint8_t* ImgScan0,
                              int32_t ImgRowBytes, int32_t ImgWidth, int32_t ImgHeight, int32_t cnvBytesPerPixel,
                              int32_t imgBytesPerPixel, bool cnvDIBUpWard, bool ImgDIBUpWard) const
{
    // A canvas pixel wider than the image pixel would read past the image row.
    if (cnvBytesPerPixel <= 0 || imgBytesPerPixel < cnvBytesPerPixel
        || !UsableImage(CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, cnvBytesPerPixel)
        || !UsableImage(ImgScan0, ImgRowBytes, ImgWidth, ImgHeight, imgBytesPerPixel))
        return;
    TRastView merged;
    // When the transform folds into the view, pImgTransform becomes null here, so PaintWith does
    // not apply it a second time.
    const TRastView* view = FoldTransformIntoView(pImgTransform, aView, merged);
    const TCanvasDesc c{CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, cnvBytesPerPixel, cnvDIBUpWard};
    const TImageDesc img{ImgScan0, ImgRowBytes, ImgWidth, ImgHeight, ImgDIBUpWard};
    const auto paint = [&](auto kernel) {
        kernel.Img = img;
        PaintWith(pImgTransform, *view, c, img, kernel);
    };
    // Common size pairs get kernels with compile-time sizes; with <3, 4> each canvas pixel takes
    // the first three bytes of a 4-byte image pixel.
    if (cnvBytesPerPixel == 4 && imgBytesPerPixel == 4)
        paint(TCopyKernel<4, 4>{});
    else if (cnvBytesPerPixel == 3 && imgBytesPerPixel == 3)
        paint(TCopyKernel<3, 3>{});
    else if (cnvBytesPerPixel == 3 && imgBytesPerPixel == 4)
        paint(TCopyKernel<3, 4>{});
    else if (cnvBytesPerPixel == 1 && imgBytesPerPixel == 1)
        paint(TCopyKernel<1, 1>{});
    else {
        // Other pairs carry their sizes at run time, with the same rule of copying
        // canvas-pixel-many bytes.
        TCopyKernel<0, 0> kernel;
        kernel.CnvBytes = cnvBytesPerPixel;
        kernel.ImgBytes = imgBytesPerPixel;
        paint(kernel);
    }
}

void TRastPainter::PaintScan0_TColorTable(const TImageTransform* pImgTransform, const TRastView& aView,
                                          uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth,
                                          int32_t CnvHeight, const uint8_t* ImgScan0, int32_t ImgRowBytes,
                                          int32_t ImgWidth, int32_t ImgHeight, const TColorTable& ImgColorTable,
                                          int32_t cnvBytesPerPixel, int32_t imgBytesPerPixel, bool cnvDIBUpWard,
                                          bool ImgDIBUpWard) const
{
    // The table path needs 1-byte indices and canvas pixels of at least three bytes; the view and
    // transform are used unfolded.
    if (cnvBytesPerPixel <= 2 || imgBytesPerPixel != 1
        || !UsableImage(CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, cnvBytesPerPixel)
        || !UsableImage(ImgScan0, ImgRowBytes, ImgWidth, ImgHeight, 1))
        return;
    const TCanvasDesc c{CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, cnvBytesPerPixel, cnvDIBUpWard};
    const TImageDesc img{ImgScan0, ImgRowBytes, ImgWidth, ImgHeight, ImgDIBUpWard};
    const auto paint = [&](auto kernel) {
        kernel.Img = img;
        kernel.Table = &ImgColorTable;
        PaintWith(pImgTransform, aView, c, img, kernel);
    };
    if (cnvBytesPerPixel == 3)
        paint(TPaletteKernel<3>{});
    else if (cnvBytesPerPixel == 4)
        paint(TPaletteKernel<4>{});
    else {
        // Canvas pixels wider than four bytes get four bytes from the table entry and keep the
        // rest.
        TPaletteKernel<0> kernel;
        kernel.CnvBytes = cnvBytesPerPixel;
        paint(kernel);
    }
}

void TRastPainter::PaintScan0_1Bit(const TImageTransform* pImgTransform, const TRastView& aView, uint8_t* CnvScan0,
                                   int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight,
                                   int32_t CnvBytesPerPixel, const uint8_t* ImgScan0, int32_t ImgRowBytes,
                                   int32_t ImgWidth, int32_t ImgHeight, bool cnvDIBUpWard, bool ImgDIBUpWard) const
{
    // A canvas pixel width of 0 selects the bit-writing branch of TBitKernel; the image is checked
    // as packed bits.
    if (CnvBytesPerPixel < 0 || !UsableImage(CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, CnvBytesPerPixel)
        || !UsableImage(ImgScan0, ImgRowBytes, ImgWidth, ImgHeight, 0))
        return;
    const TCanvasDesc c{CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, CnvBytesPerPixel, cnvDIBUpWard};
    TBitKernel kernel;
    kernel.Img = {ImgScan0, ImgRowBytes, ImgWidth, ImgHeight, ImgDIBUpWard};
    kernel.CnvBytes = CnvBytesPerPixel;
    PaintWith(pImgTransform, aView, c, kernel.Img, kernel);
}

const TRastView* TRastPainter::FoldTransformIntoView(const TImageTransform*& pImgTransform, const TRastView& aView,
                                                     TRastView& aMerged) const
{
    // A view has one scale: a transform that stretches one axis more cannot fold into it.
    if (!pImgTransform || !FMerge_View_Transform
        || !TM2dQueryer::IsEqual_Float(pImgTransform->ImgScaleX, pImgTransform->ImgScaleY))
        return &aView;
    // The merged view carries the transform, and both the result and the cleared pointer go back
    // to the caller through the reference parameters.
    aMerged = RastViewControler->Merge_TRastView_TImageTransForm0(*pImgTransform, aView);
    pImgTransform = nullptr;
    return &aMerged;
}
