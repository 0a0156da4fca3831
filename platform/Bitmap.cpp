// The platform bitmap: storage, and loading and saving through the codecs (damage and size checks, atomic writes).
#include "Bitmap.h"

#include "BmpReader.h"
#include "CodecMessages.h"
#include "Exceptions.h"
#include "FileKind.h"
#include "ImageLimits.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "SaveFile.h"
#include "PngCheck.h"
#include "PngLayout.h"
#include "TgaCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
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

// Every page of a bitmap is written soon: mapping a large one in one call costs about 0.6
// of taking a fault a page (measured on a virtual machine). Older kernels refuse; nothing
// changes. The start is rounded up to a page, as the call wants.
void MapNow(uint8_t* aStart, size_t aBytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t kPage = 4096;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(aStart) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(aStart) + aBytes;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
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

// libjpeg decodes a cut-short file to the end, grey where data is missing, and only warns.
bool ReportsMissingData(const QStringList& aMessages)
{
    for (const QString& text : aMessages)
        if (text.contains(QLatin1String("Premature end of"), Qt::CaseInsensitive))
            return true;
    return false;
}

// Decodes aFile with one codec into aBitmap; false with aWhy set when it cannot.
bool LoadWithCodec(QIODevice& aFile, const QByteArray& aCodec, TBitmap& aBitmap, QString& aWhy)
{
    aFile.seek(0);
    if (aCodec == "bmp") {
        aWhy = BmpDamage(aFile);
        if (!aWhy.isEmpty())
            return false;
        if (ReadPlainBmp(aFile, aBitmap))
            return true;
        aFile.seek(0);
    }
    if (aCodec == "png") {
        // libpng behind Qt's reader prints its "Not a PNG file" straight to the terminal.
        if (aFile.peek(8) != QByteArray(reinterpret_cast<const char*>(PngLayout::kSignature), 8)) {
            aWhy = QStringLiteral("not a PNG file");
            return false;
        }
        aWhy = PngDamage(aFile);
        if (!aWhy.isEmpty())
            return false;
    }
    if (aCodec == "tga") {
        aWhy = TgaDamage(aFile);
        if (!aWhy.isEmpty())
            return false;
    }
    // Readers that decode straight into the storage; each declines what Qt's codec must decide.
    if ((aCodec == "png" && PngCodec::Read(aFile, aBitmap)) ||
        ((aCodec == "jpg" || aCodec == "jpeg") && JpegCodec::Read(aFile, aBitmap)))
        return true;
    aFile.seek(0);
    TCodecMessages messages;
    QImageReader reader(&aFile, aCodec);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid()) {
        aWhy = ImageLimits::Check(size.width(), size.height());
        if (!aWhy.isEmpty())
            return false;
    }
    // Where a codec stops early without saying so, it leaves what it did not write as it
    // found it: filled beforehand, that is the same every time, never stale memory.
    QImage img;
    const QImage::Format format = reader.imageFormat();
    if (size.isValid() && format > QImage::Format_Invalid && format < QImage::NImageFormats) {
        img = QImage(size, format);
        img.fill(0);
    }
    const bool read = reader.read(&img);
    if (!read || ReportsMissingData(messages.Messages())) {
        QStringList why = messages.Take();
        if (read)
            why.prepend(QStringLiteral("the file is damaged"));
        else
            why.prepend(reader.errorString());
        why.removeDuplicates();
        aWhy = why.join(QStringLiteral(": "));
        return false;
    }
    aBitmap.AssignFromQImage(img);
    return true;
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
    if (alloc >= kStaggerMinBytes)
        MapNow(base, alloc);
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
    const auto fail = [&](const QString& aWhy) {
        return EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(aFileName, aWhy));
    };
    if (const QString kind = SpecialFileKind(aFileName); !kind.isEmpty())
        throw fail(QStringLiteral("it is %1, not an image file").arg(kind));
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(file.errorString());
    const QByteArray byName = CodecOf(aFileName);
    QString why;
    if (LoadWithCodec(file, byName, *this, why))
        return;
    // The extension may not match the content (a BMP named .png): the content decides.
    file.seek(0);
    const QByteArray byContent = QImageReader::imageFormat(&file);
    if (!byContent.isEmpty() && byContent != byName) {
        QString whyByContent;
        if (LoadWithCodec(file, byContent, *this, whyByContent))
            return;
        why = QStringLiteral("%1 (read as %2: %3)").arg(why, QString::fromLatin1(byContent), whyByContent);
    }
    throw fail(why);
}

QImage TBitmap::AsQImage() const
{
    const QImage::Format fmt = QImageFormatOf(FPixelFormat);
    if (!FPixels || fmt == QImage::Format_Invalid)
        return {};
    QImage image(FPixels.get(), FWidth, FHeight, FPitch, fmt);
    // Qt's default follows the screen (96 dpi under a window, 100 without one): the files
    // written from it (BMP, JPEG) would differ between the window and the command line.
    // 96 dpi, as the PNG writer says too.
    constexpr int kDotsPerMeter = 3780; // PngWriter.cpp says the same
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    return image;
}

void TBitmap::SaveToFile(const QString& aFileName, int aQuality) const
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
    // Into a temporary file beside the target, renamed over it only once complete: a
    // full disk or a crash leaves the old file as it was.
    QSaveFile file(aFileName);
    if (const QString why = OpenToReplace(file); !why.isEmpty())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(aFileName, why));
    QImageWriter writer(&file, codec);
    writer.setQuality(aQuality);
    if (!writer.write(img) && file.error() == QFileDevice::NoError) {
        file.cancelWriting();
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(aFileName, writer.errorString()));
    }
    // A failed write is remembered: commit then drops the temporary file and names the
    // system's reason ("No space left on device").
    if (!file.commit())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(aFileName, file.errorString()));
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
