/*
 * Turns bitmap storage into arrays of row addresses or single row addresses, reads a bitmap's
 * mapped base, pitch and pixel size, and copies bitmaps. The anonymous-namespace helpers do the
 * work: BuildScanlines and OneRow compute row addresses from a base and pitch, optionally in
 * reversed order. BuildScanlinesOverBitmap first checks the pixel format against an accepted set,
 * then maps the bitmap and builds rows at its reported pitch. Mapped bitmaps are always treated as
 * top-down, and RastQueryer answers the size questions.
 */
#include "RastManage.h"

#include "RastQuery.h"

#include <initializer_list>

TRastManager* RastManager = nullptr;

namespace {

template <class TRow>
void BuildScanlines(uint8_t* scan0, int32_t rowBytes, int32_t height, bool dibUpWard, std::vector<TRow*>& rows)
{
    if (height <= 0)
        return;
    if (static_cast<int32_t>(rows.size()) < height)
        rows.resize(height);
    for (int32_t i = 0; i < height; ++i) {
        // With dibUpWard the stored rows run bottom-up, so array entry 0 gets the last stored row:
        // for height 3, stored rows 0, 1 and 2 fill entries 2, 1 and 0.
        const int32_t entry = dibUpWard ? height - 1 - i : i;
        // The offset is multiplied as ptrdiff_t, so rowBytes times i is not limited to 32 bits on
        // tall, wide images.
        rows[entry] = reinterpret_cast<TRow*>(scan0 + static_cast<ptrdiff_t>(rowBytes) * i);
    }
}

template <class TRow>
TRow* OneRow(uint8_t* scan0, int32_t rowBytes, int32_t height, bool dibUpWard, int32_t scanY)
{
    if (scanY < 0 || scanY >= height)
        return nullptr;
    // Upward storage keeps picture row scanY at stored row height-scanY-1; with height 10, scanY 0
    // reads stored row 9.
    const int32_t index = dibUpWard ? height - scanY - 1 : scanY;
    return reinterpret_cast<TRow*>(scan0 + static_cast<ptrdiff_t>(rowBytes) * index);
}

bool IsOneOf(TPixelFormat f, std::initializer_list<TPixelFormat> formats)
{
    for (TPixelFormat g : formats)
        if (f == g)
            return true;
    return false;
}

template <class TRow>
bool BuildScanlinesOverBitmap(TBitmap* aBmp, std::vector<TRow*>& rows, TBitmapData& aBitData,
                              TMapAccess access, std::initializer_list<TPixelFormat> formats)
{
    rows.clear();
    if (!aBmp || RastQueryer->IsEmpty(aBmp) || !IsOneOf(aBmp->PixelFormat(), formats))
        return false;
    // This is a fallback pitch for 32-bit pixels aligned to 32 bits, replaced by the mapped pitch
    // when Map succeeds.
    int32_t rowBytes = RastQueryer->BytesPerScanline(aBmp->Width(), 32, 32);
    uint8_t* scan0 = nullptr;
    // Cleared before Map, so the caller never sees fields left from an earlier mapping.
    aBitData = TBitmapData{};
    if (aBmp->Map(access, aBitData)) {
        rowBytes = aBitData.Pitch;
        scan0 = aBitData.Data;
    }
    // A bitmap that could not be mapped builds no rows.
    if (scan0)
        BuildScanlines(scan0, rowBytes, aBmp->Height(), false, rows);
    // True here means the bitmap was present, non-empty and in an accepted format; a successful
    // Map still has to be undone through aBitData.
    return true;
}

} // namespace

TRastManager::TRastManager() { RegisterUnitFileName(QStringLiteral("TRastManager")); }

void TRastManager::CreateBGR24Scanlines(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight,
                                        bool ImgDIBUpWard, TPConstBGR24sArray& aScanlines) const
{
    BuildScanlines(ImgScan0, ImgRowBytes, ImgHeight, ImgDIBUpWard, aScanlines);
}

bool TRastManager::CreateBGR32Scanlines(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight,
                                        bool ImgDIBUpWard, TPConstBGR32sArray& aScanlines) const
{
    BuildScanlines(ImgScan0, ImgRowBytes, ImgHeight, ImgDIBUpWard, aScanlines);
    // Always true; this result carries no failure.
    return true;
}

void TRastManager::CreateRGB8Scanlines(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight,
                                       bool ImgDIBUpWard, TPConstRGB8sArray& aScanlines) const
{
    BuildScanlines(ImgScan0, ImgRowBytes, ImgHeight, ImgDIBUpWard, aScanlines);
}

bool TRastManager::CreateBGR24Scanlines_TBitmap(TBitmap* aBmp, TPConstBGR24sArray& aScanlines,
                                                TBitmapData& aBitData, TMapAccess aReadWrite) const
{
    return BuildScanlinesOverBitmap(aBmp, aScanlines, aBitData, aReadWrite, {TPixelFormat::BGR});
}

bool TRastManager::CreateBGR32Scanlines_TBitmap(TBitmap* aBmp, TPConstBGR32sArray& aScanlines,
                                                TBitmapData& aBitData, TMapAccess aReadWrite) const
{
    // Either byte order of 32-bit pixel is accepted, and the rows are typed as TBGR32 in both
    // cases.
    return BuildScanlinesOverBitmap(aBmp, aScanlines, aBitData, aReadWrite,
                                    {TPixelFormat::RGBA, TPixelFormat::BGRA});
}

bool TRastManager::CreateRGB8Scanlines_TBitmap(TBitmap* aBmp, TPConstRGB8sArray& aScanlines,
                                               TBitmapData& aBitData, TMapAccess aReadWrite) const
{
    // Only the single-channel format A is read as 8-bit rows.
    return BuildScanlinesOverBitmap(aBmp, aScanlines, aBitData, aReadWrite, {TPixelFormat::A});
}

PConstBGR24s TRastManager::GetOneScanLine_TBGR24(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight,
                                                 bool ImgDIBUpWard, int32_t scanY, PConstBGR24s& aRow) const
{
    // The row is stored in aRow and also returned; it is nullptr for a scanY outside
    // 0..ImgHeight-1.
    return aRow = OneRow<TBGR24>(ImgScan0, ImgRowBytes, ImgHeight, ImgDIBUpWard, scanY);
}

PConstBGR32s TRastManager::GetOneScanLine_TBGR32(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight,
                                                 bool ImgDIBUpWard, int32_t scanY, PConstBGR32s& aRow) const
{
    return aRow = OneRow<TBGR32>(ImgScan0, ImgRowBytes, ImgHeight, ImgDIBUpWard, scanY);
}

PConstRGB8s TRastManager::GetOneScanLine_RGB8(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight,
                                              bool ImgDIBUpWard, int32_t scanY, PConstRGB8s& aRow) const
{
    return aRow = OneRow<uint8_t>(ImgScan0, ImgRowBytes, ImgHeight, ImgDIBUpWard, scanY);
}

bool TRastManager::GetOneScanLine_TBitmap(TBitmap* aBmp, int32_t scanY, uint8_t*& aRow) const
{
    aRow = nullptr;
    // Absent or empty bitmaps, formats outside the five listed and rows outside 0..Height-1 are
    // rejected before any mapping.
    if (!aBmp || RastQueryer->IsEmpty(aBmp)
        || !IsOneOf(aBmp->PixelFormat(), {TPixelFormat::RGB, TPixelFormat::RGBA, TPixelFormat::BGR,
                                          TPixelFormat::BGRA, TPixelFormat::A})
        || scanY < 0 || scanY >= aBmp->Height())
        return false;
    uint8_t* scan0 = nullptr;
    int32_t rowBytes = 0, bits = 0;
    bool upWard = false;
    TBitmapData data;
    // Maps read-write; a bitmap without a positive width and height fails here.
    if (!GetTBitmapScan0Data(aBmp, scan0, rowBytes, bits, upWard, data, TMapAccess::ReadWrite))
        return false;
    // Every accepted layout finds its row the same way; only the element type differs.
    aRow = OneRow<uint8_t>(scan0, rowBytes, aBmp->Height(), upWard, scanY);
    // The mapping is released before returning, so aRow holds the address that was computed while
    // the bitmap was mapped.
    aBmp->Unmap(data);
    return aRow != nullptr;
}

bool TRastManager::GetTBitmapScan0Data(TBitmap* aBmp, uint8_t*& ImgScan0, int32_t& ImgRowBytes,
                                       int32_t& aBitsPerPixel, bool& ImgDIBUpWard, TBitmapData& aBitData,
                                       TMapAccess aReadWrite) const
{
    ImgScan0 = nullptr;
    ImgRowBytes = 0;
    aBitsPerPixel = 0;
    aBitData = TBitmapData{};
    // Any non-positive dimension gives false, with the pointer, pitch, bit count and mapping
    // record already zeroed.
    if (!aBmp || aBmp->Width() <= 0 || aBmp->Height() <= 0)
        return false;
    if (aBmp->Map(aReadWrite, aBitData)) {
        // Bits per pixel come from the storage size in bytes: 4 bytes gives 32.
        aBitsPerPixel = 8 * RastQueryer->GetPixelFormatBytes(aBmp->PixelFormat());
        ImgRowBytes = aBitData.Pitch;
        ImgScan0 = aBitData.Data;
        ImgDIBUpWard = false;
    }
    return true;
}

bool TRastManager::GetTBitmapScan0Param(TBitmap* aBmp, TScan0Param& aScan0Param) const
{
    aScan0Param.spBmp = aBmp;
    // A null bitmap records TPixelFormat::None; every other field comes from GetTBitmapScan0Data.
    aScan0Param.spPxlFormat = aBmp ? aBmp->PixelFormat() : TPixelFormat::None;
    bool upWard = false;
    const bool ok = GetTBitmapScan0Data(aBmp, aScan0Param.spScan0, aScan0Param.spRowBytes,
                                        aScan0Param.spBitsPerPixel, upWard, aScan0Param.spBitData,
                                        TMapAccess::ReadWrite);
    // Stored as a TBool32, so true becomes -1 and false 0.
    aScan0Param.spDIBUpWard = upWard ? -1 : 0;
    // 32 bits gives 4 bytes per pixel; the result is 0 when nothing was mapped.
    aScan0Param.spBytesPerPixel = aScan0Param.spBitsPerPixel / 8;
    return ok;
}

void TRastManager::CopyTBitmap(const TBitmap* frBmp, TBitmap* toBmp) const
{
    if (!frBmp || !toBmp)
        return;
    // If either pointer is null, toBmp is left unchanged.
    toBmp->Assign(frBmp);
}

void TRastManager::TRGBQuadToTBGr24(const TBGR32& aQuad, TBGR24& aBGR) const
{
    // rgbReserved is dropped; the three colour channels are copied by name.
    aBGR.B = aQuad.rgbBlue;
    aBGR.G = aQuad.rgbGreen;
    aBGR.R = aQuad.rgbRed;
}

// Reports a full 256-entry count without writing to aTable.
void TRastManager::GetTColorTable(void*, TColorTable&, int32_t& aColorCount) const { aColorCount = 256; }

void TRastManager::AssignPalette_TColorTable(TBitmap*, const TColorTable&) const {}

uint8_t TRastManager::Get8bitColorIndex(TBitmap*, TAlphaColor) const { return 0; }
