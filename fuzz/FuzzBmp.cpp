// The direct BMP reader against Qt's codec: whatever bytes it accepts must decode to
// exactly what the codec gives; anything else it must leave alone.
#include "Bitmap.h"
#include "BmpReader.h"
#include "FuzzSupport.h"

#include <QImage>
#include <QImageReader>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    QImageReader::setAllocationLimit(1); // MB: both readers refuse larger images
    TFuzzFile file(aData, aSize);
    TBitmap bmp;
    if (!ReadPlainBmp(file, bmp))
        return 0;
    QImage expected;
    file.seek(0);
    QImageReader reader(&file, "bmp");
    if (!reader.read(&expected))
        __builtin_trap(); // accepted what the codec refuses
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    if (expected.width() != bmp.Width() || expected.height() != bmp.Height())
        __builtin_trap();
    for (int y = 0; y < bmp.Height(); ++y)
        if (std::memcmp(bmp.ScanLine(y), expected.constScanLine(y), size_t(bmp.Width()) * 4) != 0)
            __builtin_trap();
    return 0;
}
