#pragma once
// Sequential JPEG files decoded a band of rows at a time through libjpeg's scanline reading,
// with the settings of the whole-file reader (accurate DCT, fancy upsampling, BGRA), so the
// pixels are the same.
#include "RowDecoder.h"

namespace JpegRows {

// Null for what must be read whole: progressive, CMYK or YCCK files, a file that does not end
// with its end marker (cut short), a header the decoder warns about.
std::unique_ptr<TRowDecoder> Open(const QString& aFile);

} // namespace JpegRows
