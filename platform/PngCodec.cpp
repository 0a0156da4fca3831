// PNG reading: the fast reader first, then libspng from the file into the bitmap's storage.
#include "PngCodec.h"

#include "Bitmap.h"
#include "ImageLimits.h"
#include "PngFastRead.h"

#include <QFile>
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

// Leaves no half-decoded pixels behind for the codec that tries next.
bool Decline(TBitmap& aBitmap)
{
    aBitmap.SetSize(0, 0);
    return false;
}

// 16 bits to 8 as Qt rounds them (v / 257), so that these files match the 16-bit files Qt reads.
uint8_t To8(uint32_t v) { return static_cast<uint8_t>((v - (v >> 8) + 0x80) >> 8); }

// Palette files, and 16-bit RGB files with a transparent colour, which Qt's codec gets wrong:
// it leaves indices past the palette to chance, and drops the colour's transparency. libspng
// expands them as libpng does (an index past the palette is opaque black).
bool ReadExpanded(spng_ctx* aCtx, const spng_ihdr& aIhdr, TBitmap& aBitmap)
{
    const bool wide = aIhdr.bit_depth == 16;
    const int format = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    const auto width = static_cast<int32_t>(aIhdr.width);
    const auto height = static_cast<int32_t>(aIhdr.height);
    size_t bytes = 0;
    if (spng_decoded_image_size(aCtx, format, &bytes) != SPNG_OK)
        return false;
    aBitmap.SetSizeForOverwrite(width, height, TPixelFormat::BGRA); // BGRA rows have no padding
    const auto rgba16 = wide ? std::make_unique_for_overwrite<uint16_t[]>(bytes / 2) : nullptr; // host order
    void* target = wide ? static_cast<void*>(rgba16.get()) : aBitmap.ScanLine(0);
    if (spng_decode_image(aCtx, target, bytes, format, SPNG_DECODE_TRNS) != SPNG_OK
        || spng_decode_chunks(aCtx) != SPNG_OK)
        return Decline(aBitmap);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* dst = aBitmap.ScanLine(y);
        if (!wide) {
            SwapRedBlue(dst, dst, width);
            continue;
        }
        const uint16_t* src = rgba16.get() + size_t(y) * width * 4;
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = To8(src[2]);
            dst[1] = To8(src[1]);
            dst[2] = To8(src[0]);
            dst[3] = To8(src[3]);
        }
    }
    return true;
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
    return PngFastRead::Read(aFile, aBitmap) || ReadWithLibspng(aFile, aBitmap);
}

bool ReadWithLibspng(QIODevice& aFile, TBitmap& aBitmap)
{
    TSpngCtx ctx(spng_ctx_new(0));
    if (!ctx || spng_set_png_stream(ctx.get(), ReadFromDevice, &aFile) != SPNG_OK
        || spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkCacheLimit) != SPNG_OK)
        return false;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != SPNG_OK)
        return false;
    spng_trns trns{};
    const int hasTrns = spng_get_trns(ctx.get(), &trns);
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED
        || (ihdr.bit_depth == 16 && ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR && hasTrns == SPNG_OK)) {
        ImageLimits::Require(aFile, ihdr.width, ihdr.height);
        return ReadExpanded(ctx.get(), ihdr, aBitmap);
    }
    // The layouts Qt's codec turns into 32-bit pixels without rounding or a palette.
    if (ihdr.bit_depth != 8 || ihdr.color_type == SPNG_COLOR_TYPE_INDEXED
        || ihdr.interlace_method != SPNG_INTERLACE_NONE)
        return false;
    ImageLimits::Require(aFile, ihdr.width, ihdr.height);
    if (hasTrns != SPNG_ECHUNKAVAIL)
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

} // namespace PngCodec
