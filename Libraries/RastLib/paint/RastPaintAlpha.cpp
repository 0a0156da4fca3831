// Alpha-blended paint of the raster painter: the canvas pixel becomes a mix of the image
// pixel and itself, weighted by a constant, an alpha bitmap and the image's own alpha,
// optionally skipping the image pixels of a key colour. Integer table arithmetic only.
#include "RastPaint.h"

#include "Exceptions.h"
#include "RastManage.h"
#include "RastPaintWalk.h"
#include "RastQuery.h"

#include <array>

using namespace RastPaintDetail;

namespace {

// Builds the rounded product table at compile time: entry [a * 256 + b] is (a * b + 127) / 255, so
// a * b / 255 rounds to the nearest whole number, and a and b may be swapped.
constexpr std::array<uint8_t, 256 * 256> BuildMulDiv255Table()
{
    std::array<uint8_t, 256 * 256> table{};
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            table[a * 256 + b] = static_cast<uint8_t>((a * b + 127) / 255);
    return table;
}

// Computed by the compiler: ready before any painting and never written afterwards.
constexpr std::array<uint8_t, 256 * 256> kMulDiv255 = BuildMulDiv255Table();
// Traces two entries: 250 * 64 = 16000, and (16000 + 127) / 255 = 63; 10 * 191 = 1910, and (1910 +
// 127) / 255 = 7, where plain truncation of 1910 / 255 also gives 7.
static_assert(kMulDiv255[250 * 256 + 64] == 63 && kMulDiv255[10 * 256 + 191] == 7);

// Both operands promote to int, so the largest index, 255 * 256 + 255 = 65535, is the last entry
// of the table.
inline uint8_t Mul(uint8_t a, uint8_t b) { return kMulDiv255[a * 256 + b]; }

// How the kernel reads one image pixel: a 1-bit mask, a palette index, or 3 or 4 bytes in blue,
// green, red order.
enum class TBlendSource { Bit1, Palette, BGR24, BGR32 };
// Blend mixes every pixel; KeyedBlend skips pixels of the key colour and mixes the rest; KeyedCopy
// skips the key colour and copies the rest unmixed.
enum class TBlendOp { Blend, KeyedBlend, KeyedCopy };

// Blending kernel for Walk: Row caches the source row and the alpha row in Src and AlphaRow, and
// Pixel reads them, so Row must run before Pixel for each image row.
struct TBlendKernel {
    TBlendSource Source = TBlendSource::BGR24;
    TBlendOp Op = TBlendOp::Blend;
    int32_t CnvBytes = 3;
    int32_t ImgBytes = 3;
    TImageDesc Img; // the 1-bit source reads its rows directly
    PConstRGB8s const* Lines8 = nullptr;
    PConstBGR24s const* Lines24 = nullptr;
    PConstBGR32s const* Lines32 = nullptr;
    const TColorTable* Table = nullptr;
    PConstBGR24s const* AlphaLines = nullptr; // null: no alpha bitmap
    int32_t AlphaBytes = 3;
    uint8_t ConstAlpha = 255; // combined with the alpha bitmap's value and the image's alpha byte
    bool UseImgAlpha = false;
    TBGR24 Key{};

    const uint8_t* Src = nullptr;
    const uint8_t* AlphaRow = nullptr;

    // iy counts from the top; the line tables are built with the image's orientation, and the
    // 1-bit source flips through TImageDesc::Row.
    void Row(int32_t iy)
    {
        switch (Source) {
        case TBlendSource::Bit1:
            Src = Img.Row(iy);
            break;
        case TBlendSource::Palette:
            Src = Lines8[iy];
            break;
        case TBlendSource::BGR24:
            Src = reinterpret_cast<const uint8_t*>(Lines24[iy]);
            break;
        case TBlendSource::BGR32:
            Src = reinterpret_cast<const uint8_t*>(Lines32[iy]);
            break;
        }
        // Without an alpha bitmap, AlphaRow stays null and Pixel uses 255.
        if (AlphaLines)
            AlphaRow = reinterpret_cast<const uint8_t*>(AlphaLines[iy]);
    }

    void Pixel(uint8_t* cnvRow, int32_t x, int32_t ix) const
    {
        uint8_t b = 0, g = 0, r = 0, imgAlpha = 255;
        switch (Source) {
        case TBlendSource::Bit1:
            // Byte ix >> 3 with the most significant bit leftmost, e.g. ix = 10 reads byte 1 under
            // mask 0x20; a set bit gives black and a clear bit gives white.
            b = g = r = (Src[ix >> 3] & (0x80 >> (ix & 7))) ? 0x00 : 0xFF;
            break;
        case TBlendSource::Palette: {
            // One byte per pixel indexes the table; the table's alpha byte is not read.
            const TBGR32& e = (*Table)[Src[ix]];
            b = e.rgbBlue;
            g = e.rgbGreen;
            r = e.rgbRed;
            break;
        }
        case TBlendSource::BGR24:
        case TBlendSource::BGR32: {
            // Pixels are ImgBytes apart; only a 32-bit source reads its fourth byte as the image's
            // alpha.
            const uint8_t* p = Src + ptrdiff_t(ix) * ImgBytes;
            b = p[0];
            g = p[1];
            r = p[2];
            if (Source == TBlendSource::BGR32)
                imgAlpha = p[3];
            break;
        }
        }
        // The key is compared with the unblended source colour; a match leaves the canvas pixel
        // untouched.
        if (Op != TBlendOp::Blend && b == Key.B && g == Key.G && r == Key.R)
            return;
        // Only the first three canvas bytes are written, so a fourth canvas byte keeps its value.
        uint8_t* const d = cnvRow + ptrdiff_t(x) * CnvBytes;
        if (Op == TBlendOp::KeyedCopy) {
            d[0] = b;
            d[1] = g;
            d[2] = r;
            return;
        }
        // Only the first byte of each alpha bitmap pixel is read as the weight.
        const uint8_t bitmapAlpha = AlphaRow && AlphaLines ? AlphaRow[ptrdiff_t(ix) * AlphaBytes] : 255;
        // Three weights multiply through the table, e.g. ConstAlpha 128, bitmap 255, image 255:
        // Mul(255, 255) = 255, then Mul(128, 255) = (32640 + 127) / 255 = 128.
        const uint8_t alpha = Mul(ConstAlpha, Mul(bitmapAlpha, UseImgAlpha ? imgAlpha : 255));
        const uint8_t rest = 255 - alpha;
        // Each channel is source * alpha + canvas * (255 - alpha), e.g. source 200, alpha 128,
        // canvas 0: (25600 + 127) / 255 = 100, plus Mul(0, 127) = 0, gives 100.
        d[0] = Mul(b, alpha) + Mul(d[0], rest);
        d[1] = Mul(g, alpha) + Mul(d[1], rest);
        d[2] = Mul(r, alpha) + Mul(d[2], rest);
    }
};

// Linear search through the listed formats.
bool IsOneOf(TPixelFormat f, std::initializer_list<TPixelFormat> formats)
{
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}

// Unmaps on every path, also when painting raises.
struct TMapGuard {
    // Null while nothing is mapped, so the destructor unmaps only bitmaps that Map reached.
    TBitmap* Bmp = nullptr;
    TBitmapData Data;
    ~TMapGuard()
    {
        if (Bmp)
            Bmp->Unmap(Data);
    }
};

} // namespace

// Exposes the 65536-entry table, indexed as a * 256 + b.
const uint8_t* MulDiv255Table() { return kMulDiv255.data(); }

// Rejects empty bitmaps, canvases without colour formats, and alpha bitmaps of another format or
// size by returning, not raising; then maps the bitmaps and hands their rows to
// PaintScan0_AlphaBlend.
void TRastPainter::PaintTBitmap_AlphaBlend(const TImageTransform* pImgTransform, const TRastView& aView,
                                           TBitmap* CnvBmp, TBitmap* ImgBmp, TBitmap* AlphaBmp,
                                           const uint8_t* pAlphaValue, const TBGR24* pTransparentColor)
{
    using F = TPixelFormat;
    if (RastQueryer->IsEmpty(CnvBmp) || RastQueryer->IsEmpty(ImgBmp))
        return;
    const std::initializer_list<TPixelFormat> colourFormats{F::RGB, F::RGBA, F::BGR, F::BGRA};
    if (!IsOneOf(CnvBmp->PixelFormat(), colourFormats))
        return;
    if (AlphaBmp
        && (!IsOneOf(AlphaBmp->PixelFormat(), colourFormats) || AlphaBmp->Width() != ImgBmp->Width()
            || AlphaBmp->Height() != ImgBmp->Height()))
        return;
    // Each mapping unmaps itself when it goes out of scope, in reverse order: alpha, image,
    // canvas; all three are mapped for reading and writing.
    struct TMapped : TMapGuard {
        uint8_t* Scan0 = nullptr;
        int32_t RowBytes = 0;
        int32_t Bits = 0;
        bool DIBUpWard = false;
        void Map(TBitmap* aBmp)
        {
            Bmp = aBmp;
            RastManager->GetTBitmapScan0Data(aBmp, Scan0, RowBytes, Bits, DIBUpWard, Data, TMapAccess::ReadWrite);
        }
    } cnv, img, alpha;
    cnv.Map(CnvBmp);
    img.Map(ImgBmp);
    if (AlphaBmp)
        alpha.Map(AlphaBmp);
    // Returning here still unmaps through the guards; Bits / 8 below turns 24 into 3 and 32 into 4
    // bytes per pixel.
    if (cnv.Bits < 24)
        return;
    // Without an alpha bitmap, alpha.Scan0 stays null and both sizes are 0, which the scan-line
    // routine treats as having no alpha bitmap.
    const int32_t alphaW = AlphaBmp ? AlphaBmp->Width() : 0;
    const int32_t alphaH = AlphaBmp ? AlphaBmp->Height() : 0;
    const auto paint = [&](const TColorTable* pTable) {
        PaintScan0_AlphaBlend(pImgTransform, aView, cnv.Scan0, cnv.RowBytes, CnvBmp->Width(), CnvBmp->Height(),
                              img.Scan0, img.RowBytes, ImgBmp->Width(), ImgBmp->Height(), alpha.Scan0,
                              alpha.RowBytes, alphaW, alphaH, pAlphaValue, pTransparentColor, cnv.Bits / 8,
                              img.Bits / 8, alpha.Bits / 8, cnv.DIBUpWard, img.DIBUpWard, pTable);
    };
    switch (ImgBmp->PixelFormat()) {
    case F::RGB:
    case F::RGBA:
    case F::BGR:
    case F::BGRA:
    case F::L:
        paint(nullptr);
        break;
    // The table starts as a grey ramp, entry i holding i in its three colour bytes, before
    // GetTColorTable is given it; one-byte pixels then index it.
    case F::A: {
        TColorTable table;
        for (int i = 0; i < 256; ++i)
            table[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
        int32_t count = 0;
        RastManager->GetTColorTable(nullptr, table, count);
        paint(&table);
        break;
    }
    // Other image formats paint nothing.
    default:
        break;
    }
}

void TRastPainter::PaintScan0_AlphaBlend(const TImageTransform* pImgTransform, const TRastView& aView,
                                         uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth,
                                         int32_t CnvHeight, const uint8_t* ImgScan0, int32_t ImgRowBytes,
                                         int32_t ImgWidth, int32_t ImgHeight, const uint8_t* AlphaScan0,
                                         int32_t AlphaRowBytes, int32_t AlphaWidth, int32_t AlphaHeight,
                                         const uint8_t* pImgAlpha, const TBGR24* pTransparentColor,
                                         int32_t cnvBytesPerPixel, int32_t imgBytesPerPixel,
                                         int32_t alphaBytesPerPixel, bool cnvDIBUpward, bool imgDIBUpward,
                                         const TColorTable* pImgColorTable)
{
    // Canvases of 2 or fewer bytes per pixel are not painted.
    if (!CnvScan0 || !ImgScan0 || cnvBytesPerPixel <= 2 || CnvWidth <= 0 || CnvHeight <= 0)
        return;
    // merged must outlive view, which may point at it.
    TRastView merged;
    const TRastView* view = FoldTransformIntoView(pImgTransform, aView, merged);
    // Takes pImgTransform by reference and may set it to null, so every later use sees the reduced
    // transform.
    const TPaintVariant variant = ChooseVariant(pImgTransform, *view);

    // The size check applies only when an alpha bitmap is given.
    if (AlphaScan0 && (AlphaWidth != ImgWidth || AlphaHeight != ImgHeight))
        throw EAssertionFailed(QStringLiteral("Alpha Bitmap and Image Bimtap must be same size"));
    // Computed in 64 bits so that ImgWidth - 1 cannot overflow; the largest column index must fit
    // the row arrays.
    if (int64_t(ImgWidth) - 1 > kMaxRowPixels - 1)
        throw EAssertionFailed(QString::asprintf("%d (ImageWidth-1) must <= %d (High(TConstBGR24s))", ImgWidth - 1,
                                                 kMaxRowPixels - 1));
    if (int64_t(AlphaWidth) - 1 > kMaxRowPixels - 1)
        throw EAssertionFailed(QString::asprintf("%d (AlphaWidth-1) must <= %d )High(TConstBGR24s))",
                                                 AlphaWidth - 1, kMaxRowPixels - 1));

    // Nothing to blend: the opaque paint of the same image does the work.
    if (!pImgAlpha && !AlphaScan0 && !pTransparentColor) {
        // A one-byte image without a table, or a two-byte image, paints nothing.
        if (imgBytesPerPixel == 0)
            PaintScan0_1Bit(pImgTransform, *view, CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, cnvBytesPerPixel,
                            ImgScan0, ImgRowBytes, ImgWidth, ImgHeight, cnvDIBUpward, imgDIBUpward);
        else if (imgBytesPerPixel == 1 && pImgColorTable)
            PaintScan0_TColorTable(pImgTransform, *view, CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, ImgScan0,
                                   ImgRowBytes, ImgWidth, ImgHeight, *pImgColorTable, cnvBytesPerPixel,
                                   imgBytesPerPixel, cnvDIBUpward, imgDIBUpward);
        else if (imgBytesPerPixel >= 3)
            PaintScan0(pImgTransform, *view, CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, ImgScan0, ImgRowBytes,
                       ImgWidth, ImgHeight, cnvBytesPerPixel, imgBytesPerPixel, cnvDIBUpward, imgDIBUpward);
        return;
    }

    // A key colour alone copies; alpha plus a key blends around the key; alpha alone blends every
    // pixel.
    TBlendKernel k;
    if (!pImgAlpha && !AlphaScan0)
        k.Op = TBlendOp::KeyedCopy;
    else
        k.Op = pTransparentColor ? TBlendOp::KeyedBlend : TBlendOp::Blend;
    if (pTransparentColor)
        k.Key = *pTransparentColor;
    k.CnvBytes = cnvBytesPerPixel;
    k.ImgBytes = imgBytesPerPixel;

    // Source by the bytes per pixel of canvas and image.
    const uint8_t a = pImgAlpha ? *pImgAlpha : 255;
    // A 3-byte canvas accepts a 1-bit, palette, 24-bit or wider image; any other image returns
    // without painting.
    if (cnvBytesPerPixel == 3) {
        if (imgBytesPerPixel == 0)
            k.Source = TBlendSource::Bit1;
        else if (imgBytesPerPixel == 1 && pImgColorTable)
            k.Source = TBlendSource::Palette;
        else if (imgBytesPerPixel == 3)
            k.Source = TBlendSource::BGR24;
        else if (imgBytesPerPixel >= 4)
            k.Source = TBlendSource::BGR32;
        else
            return;
        // The constant alone, or the alpha bitmap alone; a 32-bit source also weighs in its own alpha.
        k.UseImgAlpha = k.Source == TBlendSource::BGR32;
        // An alpha bitmap overrides the constant unless the source is 32-bit, e.g. pImgAlpha 128
        // with an alpha bitmap and a 24-bit image gives ConstAlpha 255.
        k.ConstAlpha = (k.UseImgAlpha || !AlphaScan0) ? a : 255;
    } else if (cnvBytesPerPixel == 4 && imgBytesPerPixel == 4) {
        // A 4-byte canvas is painted only from a 4-byte image.
        k.Source = TBlendSource::BGR32;
        // The axis-aligned walk ignores the image's alpha byte unless an alpha bitmap is given.
        k.UseImgAlpha = variant != TPaintVariant::AxisAligned || AlphaScan0;
        k.ConstAlpha = a;
    } else {
        return;
    }
    // Stride for the row-size check: 0 counts bits, and a palette image uses one byte per pixel.
    const int32_t imgStride = k.Source == TBlendSource::Bit1 ? 0 : k.Source == TBlendSource::Palette ? 1 : imgBytesPerPixel;
    // E.g. a 24-bit image 100 pixels wide needs at least 300 bytes per row, whatever the row
    // pitch's sign.
    if (ImgWidth <= 0 || ImgHeight <= 0 || !RowsHoldPixels(ImgRowBytes, ImgWidth, imgStride)
        || !RowsHoldPixels(cnvRowBytes, CnvWidth, cnvBytesPerPixel))
        return;
    if (AlphaScan0 && (alphaBytesPerPixel <= 0 || !RowsHoldPixels(AlphaRowBytes, AlphaWidth, alphaBytesPerPixel)))
        return;

    // Row addresses, rebuilt over the storage of this call.
    uint8_t* const imgScan0 = const_cast<uint8_t*>(ImgScan0);
    // The tables are members, so the row getters return this call's rows until the next call
    // overwrites them.
    switch (k.Source) {
    case TBlendSource::Bit1:
        // The 1-bit source reads its rows through the descriptor, without a line table.
        k.Img = {ImgScan0, ImgRowBytes, ImgWidth, ImgHeight, imgDIBUpward};
        break;
    case TBlendSource::Palette:
        RastManager->CreateRGB8Scanlines(imgScan0, ImgRowBytes, ImgHeight, imgDIBUpward, FPImgLines8);
        k.Lines8 = FPImgLines8.data();
        k.Table = pImgColorTable;
        break;
    case TBlendSource::BGR24:
        RastManager->CreateBGR24Scanlines(imgScan0, ImgRowBytes, ImgHeight, imgDIBUpward, FPImgLines24);
        k.Lines24 = FPImgLines24.data();
        break;
    case TBlendSource::BGR32:
        RastManager->CreateBGR32Scanlines(imgScan0, ImgRowBytes, ImgHeight, imgDIBUpward, FPImgLines32);
        k.Lines32 = FPImgLines32.data();
        break;
    }
    if (AlphaScan0) {
        // The alpha rows use the image's orientation flag, so both are read in the same row order.
        RastManager->CreateBGR24Scanlines(const_cast<uint8_t*>(AlphaScan0), AlphaRowBytes, AlphaHeight, imgDIBUpward,
                                          FPAlphaLines24);
        k.AlphaLines = FPAlphaLines24.data();
        k.AlphaBytes = alphaBytesPerPixel;
    }
    const TCanvasDesc c{CnvScan0, cnvRowBytes, CnvWidth, CnvHeight, cnvBytesPerPixel, cnvDIBUpward};
    // Walk receives the view and transform after folding and reduction; it computes the clip
    // rectangle and picks the walk for the variant.
    Walk(variant, pImgTransform, *view, c, ImgWidth, ImgHeight, k);
}
