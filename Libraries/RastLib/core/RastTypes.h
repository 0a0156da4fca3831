#pragma once
// Pixels, rows, scanline arrays and the named-image record of the raster core.
#include "Bitmap.h"
#include "RastViewTypes.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#pragma pack(push, 1)
struct TBGR24 {
    uint8_t B, G, R;
};
struct tagRGBQUAD {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
#pragma pack(pop)
using TBGR32 = tagRGBQUAD;
static_assert(sizeof(TBGR24) == 3 && sizeof(TBGR32) == 4);

// The widest row the raster core addresses.
constexpr int32_t kMaxRowPixels = 5000000;

// Rows are plain pixel runs; the arrays of row addresses never own pixels.
using PConstBGR24s = TBGR24*;
using PConstBGR32s = TBGR32*;
using PConstRGB8s = uint8_t*;
using TPConstBGR24sArray = std::vector<PConstBGR24s>;
using TPConstBGR32sArray = std::vector<PConstBGR32s>;
using TPConstRGB8sArray = std::vector<PConstRGB8s>;

using TDynBGR24s = std::vector<TBGR24>;
using TDynBGR32s = std::vector<TBGR32>;
using TDynIntColors = std::vector<int32_t>;
using TGridIntColors = std::vector<TDynIntColors>;

using TColorTable = std::array<TBGR32, 256>;
using PColorTable = TColorTable*;

struct TScan0Param {
    TBitmap* spBmp = nullptr;
    TPixelFormat spPxlFormat = TPixelFormat::None;
    uint8_t* spScan0 = nullptr;
    int32_t spRowBytes = 0;
    int32_t spBytesPerPixel = 0;
    int32_t spBitsPerPixel = 0;
    TBool32 spDIBUpWard = 0;
    TBitmapData spBitData;
};

enum class TDataSourceType : uint8_t { dsInvalid, dsFolder, dsImage, dsVideo, dsWebPage, dsDocument };

enum class TShapeState : uint8_t { ssSel, ssHide, ssDel, ssFreezed, ssShowCtrlPt, ssMarked, ssUsed, ssNewCreated };
using TShapeStates = uint8_t; // bit i set = TShapeState i present

struct TRastBitmap {
    QString rbName;
    TDataSourceType rbSourceType = TDataSourceType::dsInvalid;
    QString rbFullFileName;
    uint8_t rbAlphaValue = 255;
    TAlphaColor rbTransparentColor = 0x007D007D;
    TImageTransform rbTransform;
    TShapeStates rbStates = 0;
    std::unique_ptr<TBitmap> rbBitmap;
    std::unique_ptr<TBitmap> rbMask;
    int32_t rbImageWidth = 0;
    int32_t rbImageHeight = 0;
    std::unique_ptr<TBitmap> rbOrgBmp;
    double rbOrgBmpMB = 0;
    int32_t rbCount = 0;
    void* rbDummyPointer = nullptr;
};
using PRastBitmap = TRastBitmap*;
// The list owns its records.
using TRastBitmapList = std::vector<std::unique_ptr<TRastBitmap>>;

// Caption, percent 0..100, optional elapsed milliseconds. ("", 0, nullptr) means finished.
using TRunningProgressProc = std::function<void(const QString& aCaption, uint8_t aPersent, uint32_t* pEllapsedMSec)>;
using TOnOutputLogInfoProc = std::function<void(const QString& sLog)>;
