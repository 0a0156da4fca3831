#pragma once
// The decoders of the in-house two-level formats, over any readable device, so they
// can be used on files and on memory alike. Set pixels are white, clear ones black.
#include "Bitmap.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>

namespace RastRLE {

// Where a run stream's header keeps the size, and the word its progress names.
struct TRunStreamLayout {
    int32_t HeaderSize;
    int32_t WidthOffset;
    int32_t HeightOffset;
    const char* Literal;
};
inline constexpr TRunStreamLayout kRlexLayout{34, 22, 26, "RLEX"};
inline constexpr TRunStreamLayout kMviLayout{32, 12, 16, "MVI"};

// Receives (caption, percent) for the start and step calls of the progress protocol.
using TStepProc = std::function<void(const QString& aCaption, uint8_t aPercent)>;

// Reads a run stream. False for a short header, a negative size, a size beyond the image
// limit (ImageLimits) or a row of more than 5,000,000 pixels, or more pixels than the
// file's runs could cover; then aBmp is empty and aWhy (when given) says why, before any
// pixel is allocated. A zero width or height gives an empty bitmap and true. Pixels no
// run reaches stay black.
bool ReadRunStream(QIODevice& aFile, qint64 aFileSize, const TRunStreamLayout& aLayout, TBitmap& aBmp,
                   bool aBmpIn8Bit, const TStepProc& aStep, QString* aWhy = nullptr);

// Reads the RLE text format (header scan, then the run lines; runs are clipped to the row).
// False without a usable size or above the image limit (aWhy says which). A number field
// that is no integer raises EConvertError; the bitmap keeps the runs decoded so far.
// Lines are read a block at a time, never whole: memory follows the image, not the line.
bool ReadRleText(QIODevice& aFile, qint64 aFileSize, TBitmap& aBmp, bool aBmpIn8Bit, const TStepProc& aStep,
                 QString* aWhy = nullptr);

} // namespace RastRLE
