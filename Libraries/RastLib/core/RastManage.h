/*
 * Declares the raster service reached through the global pointer RastManager. It builds
 * row-address arrays over raw storage or over a mapped bitmap, looks up single rows, queries scan0
 * data, copies bitmaps and offers small colour helpers. The raw-storage builders only compute
 * addresses and never map anything. The _TBitmap builders map the bitmap themselves and hand the
 * mapping back in aBitData.
 */
#pragma once
// Scanline arrays over bitmaps, single-row access, colour conversions and bitmap copy.
#include "Manager.h"
#include "RastTypes.h"

class TRastManager;
// TManager is templated on the concrete class it serves.
class TAbstractRastManager : public TManager<TRastManager> {};

class TRastManager : public TAbstractRastManager {
public:
    TRastManager();

    // Row addresses over raw storage; the array grows to ImgHeight and never shrinks.
    void CreateBGR24Scanlines(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight, bool ImgDIBUpWard,
                              TPConstBGR24sArray& aScanlines) const;
    // Returns true in every case.
    bool CreateBGR32Scanlines(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight, bool ImgDIBUpWard,
                              TPConstBGR32sArray& aScanlines) const;
    void CreateRGB8Scanlines(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight, bool ImgDIBUpWard,
                             TPConstRGB8sArray& aScanlines) const;

    // Row addresses over a mapped bitmap; the caller unmaps aBitData, then frees the array.
    bool CreateBGR24Scanlines_TBitmap(TBitmap* aBmp, TPConstBGR24sArray& aScanlines, TBitmapData& aBitData,
                                      TMapAccess aReadWrite) const;
    bool CreateBGR32Scanlines_TBitmap(TBitmap* aBmp, TPConstBGR32sArray& aScanlines, TBitmapData& aBitData,
                                      TMapAccess aReadWrite) const;
    bool CreateRGB8Scanlines_TBitmap(TBitmap* aBmp, TPConstRGB8sArray& aScanlines, TBitmapData& aBitData,
                                     TMapAccess aReadWrite) const;

    // Clearing drops only the addresses; the pixels belong to the bitmap or buffer the rows were
    // built over.
    void FreeBGR24Scanlines(TPConstBGR24sArray& aScanlines) const { aScanlines.clear(); }
    void FreeBGR32Scanlines(TPConstBGR32sArray& aScanlines) const { aScanlines.clear(); }
    void FreeRGB8Scanlines(TPConstRGB8sArray& aScanlines) const { aScanlines.clear(); }

    // Each single-row getter writes the row into aRow and returns the same pointer, or nullptr for
    // a row outside 0..ImgHeight-1.
    PConstBGR24s GetOneScanLine_TBGR24(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight,
                                       bool ImgDIBUpWard, int32_t scanY, PConstBGR24s& aRow) const;
    PConstBGR32s GetOneScanLine_TBGR32(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight,
                                       bool ImgDIBUpWard, int32_t scanY, PConstBGR32s& aRow) const;
    PConstRGB8s GetOneScanLine_RGB8(uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgHeight, bool ImgDIBUpWard,
                                    int32_t scanY, PConstRGB8s& aRow) const;
    // Maps and unmaps by itself; the address stays valid while the bitmap keeps its size.
    bool GetOneScanLine_TBitmap(TBitmap* aBmp, int32_t scanY, uint8_t*& aRow) const;

    // Maps aBmp with aReadWrite; the outputs start zeroed and are filled only when Map succeeds.
    bool GetTBitmapScan0Data(TBitmap* aBmp, uint8_t*& ImgScan0, int32_t& ImgRowBytes, int32_t& aBitsPerPixel,
                             bool& ImgDIBUpWard, TBitmapData& aBitData, TMapAccess aReadWrite) const;
    // Fills every field of aScan0Param, mapping read-write through GetTBitmapScan0Data.
    bool GetTBitmapScan0Param(TBitmap* aBmp, TScan0Param& aScan0Param) const;

    // Copies through Assign; a null source or target does nothing.
    void CopyTBitmap(const TBitmap* frBmp, TBitmap* toBmp) const;

    // Returns the colour value's bits unchanged as a signed integer.
    int32_t TColorToIntTBGR24(TAlphaColor aColor) const { return static_cast<int32_t>(aColor); }
    void TRGBQuadToTBGr24(const TBGR32& aQuad, TBGR24& aBGR) const;

    // Platform bitmaps carry no palette.
    void GetTColorTable(void* aHandle, TColorTable& aTable, int32_t& aColorCount) const;
    void AssignPalette_TColorTable(TBitmap* aBmp, const TColorTable& aTable) const;
    uint8_t Get8bitColorIndex(TBitmap* aBmp, TAlphaColor aColor) const;
};

// Null until it is set elsewhere; TRastImageManager::Add_TRastBitmap calls through it.
extern TRastManager* RastManager;
