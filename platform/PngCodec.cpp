// PNG reading and writing over libspng, row by row between the file and the bitmap's storage.
#include "PngCodec.h"

#include "Bitmap.h"
#include "Exceptions.h"
#include "ImageLimits.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>
#include <memory>
#include <spng.h>

namespace {

struct TSpngFree {
    void operator()(spng_ctx* aCtx) const { spng_ctx_free(aCtx); }
};
using TSpngCtx = std::unique_ptr<spng_ctx, TSpngFree>;

// Ancillary chunks larger than this are refused and Qt's codec decides (libpng keeps 8 MB).
constexpr size_t kChunkLimit = size_t(16) << 20;
constexpr size_t kChunkCacheLimit = size_t(64) << 20;
// Rows filtered by "sub" or "up", whichever sums smaller: about the bytes of trying all five
// filters at 0.6 of the time, since the costly average and Paeth filters rarely win at fast levels.
constexpr int kFilters = SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP;
// The resolution Qt writes for an image that sets none (96 dpi).
constexpr uint32_t kDotsPerMeter = 3780;

int ReadFromDevice(spng_ctx*, void* aUser, void* aDst, size_t aLength)
{
    auto* file = static_cast<QIODevice*>(aUser);
    auto* dst = static_cast<char*>(aDst);
    while (aLength > 0) {
        const qint64 got = file->read(dst, static_cast<qint64>(aLength));
        if (got <= 0)
            return got == 0 ? SPNG_IO_EOF : SPNG_IO_ERROR;
        dst += got;
        aLength -= static_cast<size_t>(got);
    }
    return SPNG_OK;
}

int WriteToDevice(spng_ctx*, void* aUser, void* aSrc, size_t aLength)
{
    auto* file = static_cast<QIODevice*>(aUser);
    return file->write(static_cast<const char*>(aSrc), static_cast<qint64>(aLength)) == qint64(aLength)
               ? SPNG_OK
               : SPNG_IO_ERROR;
}

uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// R G B A <-> B G R A: the same swap both ways.
void SwapRedBlue(const uint8_t* aSrc, uint8_t* aDst, int32_t aWidth)
{
    for (int32_t x = 0; x < aWidth; ++x) {
        const uint32_t p = Load32(aSrc + 4 * x);
        Store32(aDst + 4 * x, (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16);
    }
}

void RgbToBgra(const uint8_t* aSrc, uint8_t* aDst, int32_t aWidth)
{
    for (int32_t x = 0; x < aWidth; ++x, aSrc += 3, aDst += 4) {
        aDst[0] = aSrc[2];
        aDst[1] = aSrc[1];
        aDst[2] = aSrc[0];
        aDst[3] = 0xFF;
    }
}

void BgraToRgb(const uint8_t* aSrc, uint8_t* aDst, int32_t aWidth)
{
    for (int32_t x = 0; x < aWidth; ++x, aSrc += 4, aDst += 3) {
        aDst[0] = aSrc[2];
        aDst[1] = aSrc[1];
        aDst[2] = aSrc[0];
    }
}

bool Opaque(const TBitmap& aBitmap)
{
    for (int32_t y = 0; y < aBitmap.Height(); ++y) {
        const uint8_t* row = aBitmap.ScanLine(y);
        uint32_t all = 0xFF;
        for (int32_t x = 0; x < aBitmap.Width(); ++x)
            all &= row[4 * x + 3];
        if (all != 0xFF)
            return false;
    }
    return true;
}

QString NameOf(const QIODevice& aFile)
{
    const auto* file = qobject_cast<const QFile*>(&aFile);
    return file ? file->fileName() : QStringLiteral("the image");
}

// Leaves no half-decoded pixels behind for the codec that tries next.
bool Decline(TBitmap& aBitmap)
{
    aBitmap.SetSize(0, 0);
    return false;
}

} // namespace

namespace PngCodec {

bool Read(const QString& aFileName, TBitmap& aBitmap)
{
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) && Read(file, aBitmap);
}

bool Read(QIODevice& aFile, TBitmap& aBitmap)
{
    TSpngCtx ctx(spng_ctx_new(0));
    if (!ctx || spng_set_png_stream(ctx.get(), ReadFromDevice, &aFile) != SPNG_OK
        || spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkCacheLimit) != SPNG_OK)
        return false;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != SPNG_OK)
        return false;
    // The layouts Qt's codec turns into 32-bit pixels without rounding or a palette.
    if (ihdr.bit_depth != 8 || ihdr.color_type == SPNG_COLOR_TYPE_INDEXED
        || ihdr.interlace_method != SPNG_INTERLACE_NONE)
        return false;
    const QString refused = ImageLimits::Check(ihdr.width, ihdr.height);
    if (!refused.isEmpty())
        throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(NameOf(aFile), refused));
    spng_trns trns{};
    if (spng_get_trns(ctx.get(), &trns) != SPNG_ECHUNKAVAIL)
        return false; // a transparency chunk, or damage before the pixels
    const bool rgb = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR;
    if (spng_decode_image(ctx.get(), nullptr, 0, rgb ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE)
        != SPNG_OK)
        return false;

    const auto width = static_cast<int32_t>(ihdr.width);
    const auto height = static_cast<int32_t>(ihdr.height);
    aBitmap.SetSizeForOverwrite(width, height, TPixelFormat::BGRA);
    const size_t rowBytes = static_cast<size_t>(width) * (rgb ? 3 : 4);
    const auto rgbRow = rgb ? std::make_unique_for_overwrite<uint8_t[]>(rowBytes) : nullptr;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* dst = aBitmap.ScanLine(y);
        const int ret = spng_decode_row(ctx.get(), rgb ? rgbRow.get() : dst, rowBytes);
        if (ret != (y + 1 == height ? SPNG_EOI : SPNG_OK))
            return Decline(aBitmap);
        if (rgb)
            RgbToBgra(rgbRow.get(), dst, width);
        else
            SwapRedBlue(dst, dst, width);
    }
    // The chunks after the pixels up to the end marker: a file cut short there is damaged too.
    if (spng_decode_chunks(ctx.get()) != SPNG_OK)
        return Decline(aBitmap);
    return true;
}

void Write(const QString& aFileName, const TBitmap& aBitmap, int aLevel)
{
    const auto fail = [&](const QString& aWhy) {
        return EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(aFileName, aWhy));
    };
    if (aBitmap.IsEmpty() || BitmapStorageBytes(aBitmap.PixelFormat()) != 4)
        throw fail(QStringLiteral("the bitmap is empty or not 32-bit"));
    const auto check = [&](int aRet) {
        if (aRet != SPNG_OK)
            throw fail(QString::fromLatin1(spng_strerror(aRet)));
    };
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw fail(file.errorString());
    TSpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        throw fail(QStringLiteral("out of memory"));
    const bool opaque = Opaque(aBitmap);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(aBitmap.Width());
    ihdr.height = static_cast<uint32_t>(aBitmap.Height());
    ihdr.bit_depth = 8;
    ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_phys phys{kDotsPerMeter, kDotsPerMeter, 1};
    check(spng_set_png_stream(ctx.get(), WriteToDevice, &file));
    check(spng_set_ihdr(ctx.get(), &ihdr));
    check(spng_set_phys(ctx.get(), &phys));
    check(spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, aLevel));
    check(spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, kFilters));
    check(spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));

    const int32_t width = aBitmap.Width();
    const size_t rowBytes = static_cast<size_t>(width) * (opaque ? 3 : 4);
    const auto row = std::make_unique_for_overwrite<uint8_t[]>(rowBytes);
    for (int32_t y = 0; y < aBitmap.Height(); ++y) {
        if (opaque)
            BgraToRgb(aBitmap.ScanLine(y), row.get(), width);
        else
            SwapRedBlue(aBitmap.ScanLine(y), row.get(), width);
        const int ret = spng_encode_row(ctx.get(), row.get(), rowBytes);
        if (ret != (y + 1 == aBitmap.Height() ? SPNG_EOI : SPNG_OK))
            check(ret == SPNG_OK ? SPNG_EINTERNAL : ret);
    }
    if (!file.commit())
        throw fail(file.errorString());
}

} // namespace PngCodec
