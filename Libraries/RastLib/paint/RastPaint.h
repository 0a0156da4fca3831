#pragma once
// Fills canvases with a colour and paints images onto them under a view and an optional
// image transform: every canvas pixel of the clip rectangle is mapped back to the nearest
// image pixel, which is copied (opaque paint) or blended (alpha paint) when it lies in the image.
#include "Manager.h"
#include "RastTypes.h"
#include "RastViewTypes.h"

class TRastPainter;
class TAbstractRastPainter : public TManager<TRastPainter> {};

class TRastPainter : public TAbstractRastPainter {
public:
    TRastPainter();
    ~TRastPainter() override;

    // Read by nothing; kept as a setting.
    bool EnableQuickPaint() const { return FEnableQuickPaint; }
    void SetEnableQuickPaint(bool v) { FEnableQuickPaint = v; }
    // When set, a transform is folded into the view before painting.
    bool Merge_View_Transform() const { return FMerge_View_Transform; }
    void SetMerge_View_Transform(bool v) { FMerge_View_Transform = v; }

    // --- fill (pFillRect null: the whole canvas; otherwise ordered and clamped, inclusive)
    void FillTBitmap(TBitmap* aBmp, TAlphaColor aColor, const TRect* pFillRect) const;
    void FillScan0(uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight, TAlphaColor aColor,
                   int32_t cnvBytesPerPixel, const TRect* pFillRect) const;
    void FillScan0_A(uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight,
                     TAlphaColor aColor, int32_t cnvBytesPerPixel, const TRect* pFillRect) const;
    void FillScan0_TScan0Param(TBitmap* cnvBmp, const TScan0Param& cnvScan0Param, TAlphaColor aColor,
                               const TRect* pFillRect) const;
    // 1 bit per pixel: 0x00 for opaque black, 0xFF for any other colour.
    void FillScan0_1Bit(uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight,
                        TAlphaColor aColor, const TRect* pFillRect) const;

    // --- opaque paint (pImgTransform may be null; aView is never changed)
    void PaintTBitmap(const TImageTransform* pImgTransform, const TRastView& aView, TBitmap* CnvBmp,
                      TBitmap* ImgBmp) const;
    void PaintScan0_TScan0Param(const TImageTransform* pImgTransform, const TRastView& aView, TBitmap* cnvBmp,
                                TBitmap* imgBmp, const TScan0Param& cnvScan0Param,
                                const TScan0Param& imgScan0Param) const;
    // Chooses the routine by the two pixel formats.
    void PaintScan0_A(const TImageTransform* pImgTransform, const TRastView& aView, TBitmap* cnvBmp,
                      TBitmap* imgBmp, uint8_t* CnvScan0, int32_t cnvRowBytes, int32_t CnvWidth,
                      int32_t CnvHeight, TPixelFormat cnvPxlFormat, const uint8_t* ImgScan0, int32_t ImgRowBytes,
                      int32_t ImgWidth, int32_t ImgHeight, TPixelFormat imgPxlFormat, int32_t cnvBytesPerPixel,
                      int32_t imgBytesPerPixel, bool cnvDIBUpWard, bool ImgDIBUpWard) const;
    // Copies the first cnvBytesPerPixel bytes of each image pixel (needs imgBytesPerPixel >= cnvBytesPerPixel).
    void PaintScan0(const TImageTransform* pImgTransform, const TRastView& aView, uint8_t* CnvScan0,
                    int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight, const uint8_t* ImgScan0,
                    int32_t ImgRowBytes, int32_t ImgWidth, int32_t ImgHeight, int32_t cnvBytesPerPixel,
                    int32_t imgBytesPerPixel, bool cnvDIBUpWard, bool ImgDIBUpWard) const;
    // An 8-bit palette image onto a canvas of 3 or 4 bytes per pixel.
    void PaintScan0_TColorTable(const TImageTransform* pImgTransform, const TRastView& aView, uint8_t* CnvScan0,
                                int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight, const uint8_t* ImgScan0,
                                int32_t ImgRowBytes, int32_t ImgWidth, int32_t ImgHeight,
                                const TColorTable& ImgColorTable, int32_t cnvBytesPerPixel,
                                int32_t imgBytesPerPixel, bool cnvDIBUpWard, bool ImgDIBUpWard) const;
    // A 1-bit image (most significant bit leftmost); CnvBytesPerPixel 0 means a 1-bit canvas.
    void PaintScan0_1Bit(const TImageTransform* pImgTransform, const TRastView& aView, uint8_t* CnvScan0,
                         int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight, int32_t CnvBytesPerPixel,
                         const uint8_t* ImgScan0, int32_t ImgRowBytes, int32_t ImgWidth, int32_t ImgHeight,
                         bool cnvDIBUpWard, bool ImgDIBUpWard) const;
    void ReturnMemory();

    // --- alpha-blended paint; the size checks raise EAssertionFailed
    void PaintTBitmap_AlphaBlend(const TImageTransform* pImgTransform, const TRastView& aView, TBitmap* CnvBmp,
                                 TBitmap* ImgBmp, TBitmap* AlphaBmp, const uint8_t* pAlphaValue,
                                 const TBGR24* pTransparentColor);
    void PaintScan0_AlphaBlend(const TImageTransform* pImgTransform, const TRastView& aView, uint8_t* CnvScan0,
                               int32_t cnvRowBytes, int32_t CnvWidth, int32_t CnvHeight, const uint8_t* ImgScan0,
                               int32_t ImgRowBytes, int32_t ImgWidth, int32_t ImgHeight,
                               const uint8_t* AlphaScan0, int32_t AlphaRowBytes, int32_t AlphaWidth,
                               int32_t AlphaHeight, const uint8_t* pImgAlpha, const TBGR24* pTransparentColor,
                               int32_t cnvBytesPerPixel, int32_t imgBytesPerPixel, int32_t alphaBytesPerPixel,
                               bool cnvDIBUpward, bool imgDIBUpward, const TColorTable* pImgColorTable);

    // Row addresses of the last alpha-blended paint.
    const TPConstBGR32sArray& PImgLines32() const { return FPImgLines32; }
    const TPConstBGR24sArray& PImgLines24() const { return FPImgLines24; }
    const TPConstBGR24sArray& PAlphaLines24() const { return FPAlphaLines24; }
    const TPConstRGB8sArray& PImgLines8() const { return FPImgLines8; }

protected:
    void ReleaseOwned() override;

private:
    // With merging on, folds the transform into aMerged and clears pImgTransform;
    // returns the view to paint under.
    const TRastView* FoldTransformIntoView(const TImageTransform*& pImgTransform, const TRastView& aView,
                                           TRastView& aMerged) const;

    TPConstBGR32sArray FPImgLines32;
    TPConstBGR24sArray FPImgLines24;
    TPConstBGR24sArray FPAlphaLines24;
    TPConstRGB8sArray FPImgLines8;
    bool FEnableQuickPaint = false;
    bool FMerge_View_Transform = true;
};

// Entry [a * 256 + b] = a * b / 255 rounded; built once at start-up.
const uint8_t* MulDiv255Table();

extern TRastPainter* RastPainter;
