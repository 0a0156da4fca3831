// The PNG writer: rows filtered by "sub" or "up", the whole image deflated at once by
// libdeflate (faster than zlib at the same size), written through a temporary file.
#include "PngCodec.h"

#include "Bitmap.h"
#include "Exceptions.h"
#include "SaveFile.h"

#include <QSaveFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <vector>

namespace {

// Frees the compressor however Write leaves after allocating it, by return or by any of its
// throws.
struct TCompressorFree {
    void operator()(libdeflate_compressor* aCompressor) const { libdeflate_free_compressor(aCompressor); }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorFree>;

// The resolution Qt writes for an image that sets none (96 dpi).
constexpr uint32_t kDotsPerMeter = 3780;
constexpr uint8_t kFilterSub = 1, kFilterUp = 2;
// 1 GiB, under the 2^31 - 1 bytes a chunk's length may hold.
constexpr size_t kMostIdat = size_t(1) << 30;

void PutBig32(std::vector<uint8_t>& aOut, uint32_t aValue)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        aOut.push_back(static_cast<uint8_t>(aValue >> shift));
}

// A chunk's length, type, data and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& aOut, const char* aType, const uint8_t* aData, size_t aSize)
{
    PutBig32(aOut, static_cast<uint32_t>(aSize));
    // Kept as an offset, since the inserts below may move the vector's storage; the CRC covers
    // type and data but not the length.
    const size_t typeAt = aOut.size();
    aOut.insert(aOut.end(), aType, aType + 4);
    aOut.insert(aOut.end(), aData, aData + aSize);
    PutBig32(aOut, libdeflate_crc32(0, aOut.data() + typeAt, 4 + aSize));
}

bool Opaque(const TBitmap& aBitmap)
{
    for (int32_t y = 0; y < aBitmap.Height(); ++y) {
        const uint8_t* row = aBitmap.ScanLine(y);
        // The AND of a row's alpha bytes stays 0xFF only if each is 255, so the first row with a
        // lower alpha ends the scan.
        uint32_t all = 0xFF;
        for (int32_t x = 0; x < aBitmap.Width(); ++x)
            all &= row[4 * x + 3];
        if (all != 0xFF)
            return false;
    }
    return true;
}

// One BGRA row as the file's RGB or RGBA samples.
void FileSamples(const uint8_t* aSrc, uint8_t* aDst, int32_t aWidth, bool aOpaque)
{
    // Opaque rows drop the alpha byte, leaving R G B at 3 bytes a pixel.
    const int step = aOpaque ? 3 : 4;
    for (int32_t x = 0; x < aWidth; ++x, aSrc += 4, aDst += step) {
        aDst[0] = aSrc[2];
        aDst[1] = aSrc[1];
        aDst[2] = aSrc[0];
        if (!aOpaque)
            aDst[3] = aSrc[3];
    }
}

// The row filtered by "sub" or by "up", whichever gives the smaller sum of bytes read as
// signed (libpng's heuristic): the filter byte, then the filtered samples.
void FilterRow(const uint8_t* aRow, const uint8_t* aPrevious, size_t aBytes, int aPixelBytes, uint8_t* aOut,
               uint8_t* aScratch)
{
    // Both filters in one pass: sub straight into aOut, up into aScratch, copied over only if its
    // sum is smaller, so ties keep sub. Each byte weighs its signed size, 0xFE counting 2. The
    // first pixel's bytes subtract 0 for sub, and the first row (no aPrevious) subtracts 0 for up,
    // as PNG takes zeros above it.
    uint32_t subSum = 0, upSum = 0;
    for (size_t i = 0; i < aBytes; ++i) {
        const uint8_t sub = static_cast<uint8_t>(aRow[i] - (i >= size_t(aPixelBytes) ? aRow[i - aPixelBytes] : 0));
        const uint8_t up = static_cast<uint8_t>(aRow[i] - (aPrevious ? aPrevious[i] : 0));
        aOut[1 + i] = sub;
        aScratch[i] = up;
        subSum += static_cast<uint32_t>(std::abs(static_cast<int8_t>(sub)));
        upSum += static_cast<uint32_t>(std::abs(static_cast<int8_t>(up)));
    }
    aOut[0] = kFilterSub;
    if (upSum < subSum) {
        aOut[0] = kFilterUp;
        std::memcpy(aOut + 1, aScratch, aBytes);
    }
}

} // namespace

namespace PngCodec {

void Write(const QString& aFileName, const TBitmap& aBitmap, int aLevel)
{
    const auto fail = [&](const QString& aWhy) {
        return EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(aFileName, aWhy));
    };
    const int storage = BitmapStorageBytes(aBitmap.PixelFormat());
    // Only 4-byte (B G R A) or 1-byte (gray) pixels are written.
    if (aBitmap.IsEmpty() || (storage != 4 && storage != 1))
        throw fail(QStringLiteral("the bitmap is empty or neither 32-bit nor 8-bit"));
    const bool gray = storage == 1;
    // libdeflate returns null for a level it does not support.
    TCompressor compressor(libdeflate_alloc_compressor(aLevel));
    if (!compressor)
        throw fail(QStringLiteral("no compression level %1").arg(aLevel));

    // Gray needs no alpha, so Opaque only ever reads 4-byte pixels.
    const bool opaque = gray || Opaque(aBitmap);
    const int pixelBytes = gray ? 1 : opaque ? 3 : 4;
    const int32_t width = aBitmap.Width(), height = aBitmap.Height();
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    // Every row behind its filter byte: 100 RGB pixels make 301 bytes a row.
    std::vector<uint8_t> filtered(static_cast<size_t>(height) * (1 + rowBytes));
    // Two row buffers taken in turn by y & 1, so the row above is still there, in file samples,
    // for the up filter.
    std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(rowBytes), std::vector<uint8_t>(rowBytes)};
    std::vector<uint8_t> scratch(rowBytes);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = rows[y & 1].data();
        if (gray)
            std::memcpy(row, aBitmap.ScanLine(y), rowBytes);
        else
            FileSamples(aBitmap.ScanLine(y), row, width, opaque);
        FilterRow(row, y > 0 ? rows[(y - 1) & 1].data() : nullptr, rowBytes, pixelBytes,
                  filtered.data() + static_cast<size_t>(y) * (1 + rowBytes), scratch.data());
    }
    // The bound is room for any input; 0 from the compressor means the output did not fit.
    std::vector<uint8_t> deflated(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const size_t deflatedSize = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                                         deflated.data(), deflated.size());
    if (deflatedSize == 0)
        throw fail(QStringLiteral("the image could not be compressed"));

    // The PNG signature; IHDR and pHYs are appended behind it so all three go out in one write.
    std::vector<uint8_t> head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBig32(ihdr, static_cast<uint32_t>(width));
    PutBig32(ihdr, static_cast<uint32_t>(height));
    // 8-bit gray, RGB or RGBA, deflate, no interlace
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(gray ? 0 : opaque ? 2 : 6), 0, 0, 0});
    PutChunk(head, "IHDR", ihdr.data(), ihdr.size());
    std::vector<uint8_t> phys;
    PutBig32(phys, kDotsPerMeter);
    PutBig32(phys, kDotsPerMeter);
    phys.push_back(1); // per metre
    PutChunk(head, "pHYs", phys.data(), phys.size());
    std::vector<uint8_t> tail;
    PutChunk(tail, "IEND", nullptr, 0);

    // QSaveFile writes a temporary file and replaces aFileName only at commit, so a throw before
    // it leaves the old file as it was.
    QSaveFile file(aFileName);
    if (const QString why = OpenToReplace(file); !why.isEmpty())
        throw fail(why);
    // Any short write throws, with the file's error.
    const auto put = [&](const uint8_t* aData, size_t aSize) {
        if (!WriteWhole(file, reinterpret_cast<const char*>(aData), static_cast<qint64>(aSize)))
            throw fail(file.errorString());
    };
    put(head.data(), head.size());
    // The pixels in IDAT chunks of at most kMostIdat bytes (a chunk's length has 31 bits).
    for (size_t at = 0; at < deflatedSize; at += kMostIdat) {
        const size_t size = std::min(kMostIdat, deflatedSize - at);
        // Each chunk's length and type, then its data straight from the deflated buffer, then the
        // CRC: that of "IDAT" carried on over the data, the same as one over both together.
        std::vector<uint8_t> frame;
        PutBig32(frame, static_cast<uint32_t>(size));
        frame.insert(frame.end(), {'I', 'D', 'A', 'T'});
        put(frame.data(), frame.size());
        put(deflated.data() + at, size);
        frame.clear();
        PutBig32(frame, libdeflate_crc32(libdeflate_crc32(0, "IDAT", 4), deflated.data() + at, size));
        put(frame.data(), frame.size());
    }
    put(tail.data(), tail.size());
    // Only commit puts the new file in place; its failure also throws.
    if (!file.commit())
        throw fail(file.errorString());
}

} // namespace PngCodec
