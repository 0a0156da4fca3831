// The photo readers. The HEIF reader over libheif: any bytes either decode to an 8-bit picture
// within the size limit, or are refused with our error; and two reads of the same bytes give
// the same pixels, so damage can never bring in memory nobody wrote. The JPEG/PNG head scanner:
// any bytes give an orientation of 1..8 and never read outside them. Only our code is instrumented.
#include "Bitmap.h"
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "PhotoHeif.h"
#include "PhotoScan.h"

#include <cstdlib>
#include <cstring>

namespace {

bool Read(const uint8_t* aData, size_t aSize, TBitmap& aBmp)
{
    try {
        PhotoHeif::Read(aData, aSize, QStringLiteral("fuzz.heic"), aBmp);
        return true;
    } catch (const EInOutError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    MakeManagers();
    TFuzzFile file(aData, aSize);
    TPhotoMeta meta;
    PhotoScan::Read(file, meta);
    if (meta.Orientation < 1 || meta.Orientation > 8)
        std::abort();
    TBitmap first, second;
    const bool read = Read(aData, aSize, first);
    if (read != Read(aData, aSize, second))
        std::abort();
    if (!read)
        return 0;
    if (first.IsEmpty() || first.Width() * int64_t(first.Height()) > kFuzzMaxPixels
        || first.Width() != second.Width() || first.Height() != second.Height())
        std::abort();
    for (int32_t y = 0; y < first.Height(); ++y)
        if (std::memcmp(first.ScanLine(y), second.ScanLine(y), size_t(first.Width()) * 4) != 0)
            std::abort();
    return 0;
}
