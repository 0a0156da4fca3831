// The direct BMP reader against Qt's codec: whatever bytes it accepts must decode to
// exactly what the codec gives; anything else it must leave alone. And the whole loader
// must be deterministic: two loads of the same bytes give the same result and pixels,
// so a damaged file can never bring in memory nobody wrote.
#include "Bitmap.h"
#include "BmpReader.h"
#include "FuzzSupport.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstring>

namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    const size_t rowBytes = size_t(a.Width()) * size_t(BitmapStorageBytes(a.PixelFormat()));
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

// Loads through the whole loader (damage checks, direct reader, codec); false when refused.
bool LoadFile(const QString& aName, TBitmap& aBmp)
{
    try {
        aBmp.LoadFromFile(aName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    MakeManagers(); // the image limit too: both readers refuse larger images
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("input.bmp"));
    {
        QFile out(name);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        out.write(reinterpret_cast<const char*>(aData), qint64(aSize));
    }
    TBitmap first, second;
    const bool loaded = LoadFile(name, first);
    if (LoadFile(name, second) != loaded || (loaded && !SamePixels(first, second)))
        __builtin_trap(); // two loads of the same bytes differ

    TFuzzFile file(aData, aSize);
    TBitmap bmp;
    if (!ReadPlainBmp(file, bmp))
        return 0;
    if (!BmpDamage(file).isEmpty())
        __builtin_trap(); // decoded a file whose pixel data is not all there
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
