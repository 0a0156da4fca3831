// JPEG reading over TurboJPEG: the whole file in memory, decoded into the bitmap's rows.
#include "JpegCodec.h"

#include "Bitmap.h"
#include "ImageLimits.h"

#include <QFile>
#include <memory>
#include <turbojpeg.h>

namespace {

struct TTurboJpegFree {
    void operator()(void* aHandle) const { tjDestroy(aHandle); }
};
using TTurboJpeg = std::unique_ptr<void, TTurboJpegFree>;

// A JPEG larger than this is left to Qt's codec, which streams it.
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

// The frame's size when the header is one this reader decodes.
bool ReadHeader(tjhandle aTj, const unsigned char* aBytes, size_t aSize, int& aWidth, int& aHeight)
{
    int subsampling = 0, colorspace = 0;
    const int failed = aTj ? tjDecompressHeader3(aTj, aBytes, static_cast<unsigned long>(aSize), &aWidth, &aHeight,
                                                 &subsampling, &colorspace)
                           : -1;
    if (failed != 0 || aWidth <= 0 || aHeight <= 0) // a stream cut before its frame header reads as tables only
        return false;
    // Qt's codec inverts Adobe CMYK itself; TurboJPEG cannot turn CMYK into BGRA.
    return colorspace != TJCS_CMYK && colorspace != TJCS_YCCK;
}

} // namespace

namespace JpegCodec {

bool Read(const QString& aFileName, TBitmap& aBitmap)
{
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) && Read(file, aBitmap);
}

bool Read(QIODevice& aFile, TBitmap& aBitmap)
{
    if (aFile.isSequential() || !aFile.seek(0))
        return false;
    const qint64 size = aFile.size();
    if (size < 4 || size > kMaxFileBytes)
        return false;
    const auto bytes = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(size));
    if (aFile.read(reinterpret_cast<char*>(bytes.get()), size) != size)
        return false;
    if (bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false; // not a JPEG: no need to ask the decoder

    TTurboJpeg tj(tjInitDecompress());
    int width = 0, height = 0;
    if (!ReadHeader(tj.get(), bytes.get(), static_cast<size_t>(size), width, height))
        return false;
    ImageLimits::Require(aFile, width, height);
    aBitmap.SetSizeForOverwrite(width, height, TPixelFormat::BGRA);
    // Any warning (corrupt data, premature end) stops the decoder: Qt's codec decides on such files.
    if (tjDecompress2(tj.get(), bytes.get(), static_cast<unsigned long>(size), aBitmap.ScanLine(0), width,
                      aBitmap.Pitch(), height, TJPF_BGRA, TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING)
        != 0) {
        aBitmap.SetSize(0, 0);
        return false;
    }
    return true;
}

bool TakesHeader(const uint8_t* aBytes, size_t aSize)
{
    TTurboJpeg tj(tjInitDecompress());
    int width = 0, height = 0;
    return aSize >= 4 && ReadHeader(tj.get(), aBytes, aSize, width, height);
}

} // namespace JpegCodec
