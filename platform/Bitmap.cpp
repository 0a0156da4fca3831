#include "Bitmap.h"

#include "BmpReader.h"
#include "Exceptions.h"
#include "JpegCodec.h"
#include "PngCodec.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kStorageAlignment = 64;
constexpr size_t kHugePageBytes = size_t(2) << 20;

// Frames are large and freshly allocated by the hundred: in huge pages the kernel maps a
// frame with a few faults instead of thousands. Only where rounding up wastes little.
size_t StorageAlignment(size_t aBytes)
{
    const size_t rounded = (aBytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    return aBytes >= kHugePageBytes && rounded - aBytes <= aBytes / 16 ? kHugePageBytes : kStorageAlignment;
}

// Large bitmaps of one size would all start at the same offset within a page, so the
// same pixel of every frame would fall into the same cache set, and reading many frames
// side by side would evict lines before they are used. Each large bitmap starts at its
// own multiple of 64 bytes within the first 64 KB instead.
constexpr size_t kStaggerMinBytes = 256 * 1024;

size_t NextStaggerOffset()
{
    static std::atomic<uint32_t> count{0};
    return (count.fetch_add(1, std::memory_order_relaxed) * 389u % 1024u) * 64u; // 389: odd, visits all 1024
}

void AskForHugePages(void* aStart, size_t aBytes)
{
#ifdef MADV_HUGEPAGE
    madvise(aStart, aBytes, MADV_HUGEPAGE); // a hint: without huge pages nothing changes
#else
    (void)aStart;
    (void)aBytes;
#endif
}

QImage::Format QImageFormatOf(TPixelFormat aFormat)
{
    switch (aFormat) {
    case TPixelFormat::BGRA:
    case TPixelFormat::RGBA:
        return QImage::Format_ARGB32; // bytes B, G, R, A in memory
    case TPixelFormat::BGR:
    case TPixelFormat::RGB:
        return QImage::Format_BGR888;
    case TPixelFormat::A:
        return QImage::Format_Grayscale8;
    default:
        return QImage::Format_Invalid;
    }
}

QByteArray CodecOf(const QString& aFileName)
{
    return QFileInfo(aFileName).suffix().toLower().toLatin1();
}

// Readers that decode straight into the storage; each declines what Qt's codec must decide.
bool ReadDirect(const QByteArray& aCodec, const QString& aFileName, TBitmap& aBitmap)
{
    if (aCodec == "bmp")
        return ReadPlainBmp(aFileName, aBitmap);
    if (aCodec == "png")
        return PngCodec::Read(aFileName, aBitmap);
    if (aCodec == "jpg" || aCodec == "jpeg")
        return JpegCodec::Read(aFileName, aBitmap);
    return false;
}

} // namespace

int BitmapStorageBytes(TPixelFormat aFormat)
{
    switch (aFormat) {
    case TPixelFormat::A:
        return 1;
    case TPixelFormat::BGR_565:
    case TPixelFormat::BGRA4:
    case TPixelFormat::BGR4:
    case TPixelFormat::BGR5_A1:
    case TPixelFormat::BGR5:
    case TPixelFormat::LA:
    case TPixelFormat::LA4:
    case TPixelFormat::L16:
    case TPixelFormat::R16F:
        return 2;
    case TPixelFormat::RGB:
    case TPixelFormat::BGR:
        return 3;
    case TPixelFormat::RGBA:
    case TPixelFormat::BGRA:
    case TPixelFormat::BGR10_A2:
    case TPixelFormat::RGB10_A2:
    case TPixelFormat::RG16F:
    case TPixelFormat::R32F:
        return 4;
    case TPixelFormat::RGBA16:
    case TPixelFormat::RGBA16F:
    case TPixelFormat::RG32F:
    case TPixelFormat::L:
        return 8;
    case TPixelFormat::RGBA32F:
        return 16;
    default:
        return 0; // None, and values outside the enumeration
    }
}

void TBitmap::TFree::operator()(uint8_t* p) const { std::free(p - Offset); }

TBitmap::TBitmap(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat) : FPixelFormat(aFormat)
{
    SetSize(aWidth, aHeight);
}

TBitmap::~TBitmap() = default;

void TBitmap::Reallocate(bool aFill)
{
    FPixels.reset();
    const int bpp = BitmapStorageBytes(FPixelFormat);
    if (FWidth <= 0 || FHeight <= 0 || bpp == 0) {
        FPitch = FWidth > 0 ? ((static_cast<int64_t>(FWidth) * bpp + 3) & ~int64_t(3)) : 0;
        return;
    }
    const int64_t pitch = (static_cast<int64_t>(FWidth) * bpp + 3) & ~int64_t(3);
    const int64_t bytes = pitch * FHeight;
    if (pitch > INT32_MAX || bytes > (int64_t(1) << 40))
        throw EInOutError(QStringLiteral("Bitmap of %1 x %2 is too large").arg(FWidth).arg(FHeight));
    FPitch = static_cast<int32_t>(pitch);
    const size_t offset = static_cast<size_t>(bytes) >= kStaggerMinBytes ? NextStaggerOffset() : 0;
    const size_t need = static_cast<size_t>(bytes) + offset;
    const size_t alignment = StorageAlignment(need);
    const size_t alloc = (need + alignment - 1) / alignment * alignment;
    auto* base = static_cast<uint8_t*>(std::aligned_alloc(alignment, alloc));
    if (!base)
        throw EInOutError(QStringLiteral("Out of memory for a bitmap of %1 x %2").arg(FWidth).arg(FHeight));
    if (alignment == kHugePageBytes)
        AskForHugePages(base, alloc);
    uint8_t* p = base + offset;
    FPixels = std::unique_ptr<uint8_t[], TFree>(p, TFree{offset});
    if (!aFill)
        return;
    std::memset(p, 0, static_cast<size_t>(bytes));
    if (bpp == 4) {
        // Opaque black, so that an unwritten fourth byte still saves as a visible image.
        for (int32_t y = 0; y < FHeight; ++y) {
            uint8_t* row = p + static_cast<ptrdiff_t>(y) * FPitch;
            for (int32_t x = 0; x < FWidth; ++x)
                row[4 * x + 3] = 0xFF;
        }
    }
}

void TBitmap::SetSize(int32_t aWidth, int32_t aHeight)
{
    aWidth = std::max(aWidth, 0);
    aHeight = std::max(aHeight, 0);
    if (aWidth == FWidth && aHeight == FHeight && (FPixels || aWidth == 0 || aHeight == 0))
        return;
    FWidth = aWidth;
    FHeight = aHeight;
    Reallocate();
}

void TBitmap::SetPixelFormat(TPixelFormat aFormat)
{
    if (aFormat == FPixelFormat)
        return;
    FPixelFormat = aFormat;
    Reallocate();
}

void TBitmap::SetSizeForOverwrite(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat)
{
    aWidth = std::max(aWidth, 0);
    aHeight = std::max(aHeight, 0);
    if (aWidth == FWidth && aHeight == FHeight && aFormat == FPixelFormat && FPixels)
        return;
    FWidth = aWidth;
    FHeight = aHeight;
    FPixelFormat = aFormat;
    Reallocate(false);
}

void TBitmap::Assign(const TBitmap* aSource)
{
    if (aSource == this)
        return;
    if (!aSource) {
        FWidth = FHeight = 0;
        Reallocate();
        return;
    }
    if (FWidth != aSource->FWidth || FHeight != aSource->FHeight || FPixelFormat != aSource->FPixelFormat
        || !FPixels) {
        FWidth = aSource->FWidth;
        FHeight = aSource->FHeight;
        FPixelFormat = aSource->FPixelFormat;
        Reallocate(!aSource->FPixels);
    }
    if (FPixels && aSource->FPixels)
        std::memcpy(FPixels.get(), aSource->FPixels.get(), static_cast<size_t>(FPitch) * FHeight);
}

bool TBitmap::Map(TMapAccess aAccess, TBitmapData& aData)
{
    aData = TBitmapData{};
    if (!FPixels)
        return false;
    aData.Data = FPixels.get();
    aData.Pitch = FPitch;
    aData.Width = FWidth;
    aData.Height = FHeight;
    aData.PixelFormat = FPixelFormat;
    aData.Access = aAccess;
    return true;
}

void TBitmap::Unmap(TBitmapData& aData) { aData = TBitmapData{}; }

void TBitmap::AssignFromQImage(const QImage& aImage)
{
    const QImage img = aImage.convertToFormat(QImage::Format_ARGB32);
    SetSizeForOverwrite(img.width(), img.height(), TPixelFormat::BGRA); // BGRA rows have no padding
    const size_t rowBytes = static_cast<size_t>(FWidth) * 4;
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(ScanLine(y), img.constScanLine(y), rowBytes);
}

void TBitmap::LoadFromFile(const QString& aFileName)
{
    const QByteArray codec = CodecOf(aFileName);
    if (ReadDirect(codec, aFileName, *this))
        return;
    QImageReader reader(aFileName, codec);
    reader.setDecideFormatFromContent(false);
    QImage img;
    if (!reader.read(&img))
        throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(aFileName, reader.errorString()));
    AssignFromQImage(img);
}

QImage TBitmap::AsQImage() const
{
    const QImage::Format fmt = QImageFormatOf(FPixelFormat);
    if (!FPixels || fmt == QImage::Format_Invalid)
        return {};
    return QImage(FPixels.get(), FWidth, FHeight, FPitch, fmt);
}

void TBitmap::SaveToFile(const QString& aFileName) const
{
    const QImage img = AsQImage();
    if (img.isNull())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": the bitmap is empty or of an unsupported format")
                              .arg(aFileName));
    const QByteArray codec = CodecOf(aFileName);
    if (codec == "png" && img.format() == QImage::Format_ARGB32) {
        PngCodec::Write(aFileName, *this);
        return;
    }
    QImageWriter writer(aFileName, codec);
    if (!writer.write(img))
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(aFileName, writer.errorString()));
}

void TBitmap::Clear(TAlphaColor aColor)
{
    if (!FPixels)
        return;
    const int bpp = BitmapStorageBytes(FPixelFormat);
    const uint8_t bgra[4] = {uint8_t(aColor), uint8_t(aColor >> 8), uint8_t(aColor >> 16), uint8_t(aColor >> 24)};
    for (int32_t y = 0; y < FHeight; ++y) {
        uint8_t* row = ScanLine(y);
        if (bpp == 1) {
            std::memset(row, bgra[0], FWidth);
            continue;
        }
        for (int32_t x = 0; x < FWidth; ++x)
            std::memcpy(row + x * bpp, bgra, std::min(bpp, 4));
    }
}
