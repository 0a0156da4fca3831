#pragma once
// The frames' bitmaps as OpenCV matrices (no copy): 8-bit gray, BGR or BGRA.
#include "Bitmap.h"

#include <opencv2/core.hpp>

#include <stdexcept>

namespace fg {

inline int Channels(const TBitmap& aBmp)
{
    const int bytes = BitmapStorageBytes(aBmp.PixelFormat());
    if (bytes != 1 && bytes != 3 && bytes != 4)
        throw std::invalid_argument("the foreground needs 8-bit gray, BGR or BGRA frames");
    return bytes;
}

inline cv::Mat Wrap(const TBitmap& aBmp)
{
    return cv::Mat(aBmp.Height(), aBmp.Width(), CV_8UC(Channels(aBmp)), const_cast<uint8_t*>(aBmp.ScanLine(0)),
                   static_cast<size_t>(aBmp.Pitch()));
}

} // namespace fg
