#pragma once
// PNG files the fast reader takes, decoded a band of rows at a time: a zlib stream over the
// IDAT chunks read from the file, rows unfiltered straight into BGRA.
#include "RowDecoder.h"

namespace PngRows {

// Null when the fast reader would not take the file, or it is damaged anywhere: its layout,
// every chunk's length and CRC, its order and end are checked before the first row.
std::unique_ptr<TRowDecoder> Open(const QString& aFile);

} // namespace PngRows
