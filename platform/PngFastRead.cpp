// The fast PNG reader: the whole file read into a reused buffer, every chunk and its CRC
// checked, the joined IDAT data inflated by libdeflate, rows unfiltered straight into BGRA.
// It takes only files the full reader (libspng) would decode to the same pixels.
#include "PngFastRead.h"

#include "Bitmap.h"
#include "ImageLimits.h"
#include "PngLayout.h"
#include "PngUnfilter.h"

#include <QIODevice>
#include <cstring>
#include <libdeflate.h>
#include <memory>

namespace {

struct TDecompressorFree {
    void operator()(libdeflate_decompressor* aDecompressor) const { libdeflate_free_decompressor(aDecompressor); }
};
using TDecompressor = std::unique_ptr<libdeflate_decompressor, TDecompressorFree>;

using namespace PngLayout;

// Buffers up to this size stay with the thread for the next frame; fresh memory costs more
// than decoding on some machines.
constexpr size_t kKeptBytes = size_t(64) << 20;

// A buffer that only grows, reused for every file a thread reads.
class TScratch {
public:
    uint8_t* Get(size_t aBytes)
    {
        if (aBytes > FSize) {
            FBytes.reset();
            FBytes = std::make_unique_for_overwrite<uint8_t[]>(aBytes);
            FSize = aBytes;
        }
        return FBytes.get();
    }
    // A zero-filled buffer of at least aBytes.
    const uint8_t* Zeros(size_t aBytes)
    {
        if (aBytes > FSize) {
            Get(aBytes);
            std::memset(FBytes.get(), 0, FSize);
        }
        return FBytes.get();
    }
    void Trim()
    {
        if (FSize > kKeptBytes) {
            FBytes.reset();
            FSize = 0;
        }
    }

private:
    std::unique_ptr<uint8_t[]> FBytes;
    size_t FSize = 0;
};

struct TThreadBuffers {
    TScratch File;
    TScratch Rows;
    TScratch ZeroRow;
    TDecompressor Inflater{libdeflate_alloc_decompressor()};
};

// Checks every chunk after IHDR up to IEND (lengths, CRCs, order) and moves the IDAT data
// together, right after the head; aZlibBytes is then their length. False on anything the
// fast reader does not take.
bool WalkChunks(uint8_t* aFile, size_t aSize, size_t& aZlibBytes)
{
    enum class TPlace { BeforePixels, InPixels, AfterPixels };
    TPlace place = TPlace::BeforePixels;
    int ancillary = 0;
    uint8_t* joined = aFile + kHeadBytes;
    size_t at = kHeadBytes;
    for (;;) {
        if (aSize - at < 12)
            return false; // cut short
        const uint32_t length = Big32(aFile + at);
        if (length > kMostChunkBytes || length > aSize - at - 12)
            return false;
        const uint8_t* type = aFile + at + 4;
        const uint8_t* data = type + 4;
        if (static_cast<uint32_t>(libdeflate_crc32(0, type, size_t(length) + 4)) != Big32(data + length))
            return false;
        at += size_t(length) + 12;
        if (IsType(type, "IDAT")) {
            if (place == TPlace::AfterPixels)
                return false;
            place = TPlace::InPixels;
            if (joined != data)
                std::memmove(joined, data, length);
            joined += length;
            continue;
        }
        if (place == TPlace::InPixels)
            place = TPlace::AfterPixels;
        if (IsType(type, "IEND")) {
            if (place != TPlace::AfterPixels || length != 0)
                return false;
            aZlibBytes = static_cast<size_t>(joined - (aFile + kHeadBytes));
            return true;
        }
        if (++ancillary > kMostAncillaryChunks || !IsHarmlessAncillary(type, length))
            return false;
    }
}

bool ReadAll(QIODevice& aFile, uint8_t* aDst, size_t aBytes)
{
    while (aBytes > 0) {
        const qint64 got = aFile.read(reinterpret_cast<char*>(aDst), static_cast<qint64>(aBytes));
        if (got <= 0)
            return false;
        aDst += got;
        aBytes -= static_cast<size_t>(got);
    }
    return true;
}

bool Decode(QIODevice& aFile, TBitmap& aBitmap, TThreadBuffers& aBuffers)
{
    if (aFile.isSequential())
        return false;
    const qint64 available = aFile.size() - aFile.pos();
    uint8_t head[kHeadBytes];
    if (available < qint64(kHeadBytes) || !ReadAll(aFile, head, kHeadBytes))
        return false;
    TImageHeader header;
    if (!ReadImageHeader(head, header))
        return false;
    ImageLimits::Require(aFile, header.Width, header.Height);
    if (static_cast<uint32_t>(libdeflate_crc32(0, head + 12, 17)) != Big32(head + 29))
        return false;

    // Within the image limit, so these sizes are far from overflowing.
    const size_t rowBytes = header.RowBytes();
    const size_t filteredBytes = header.FilteredBytes();
    const size_t fileBytes = static_cast<size_t>(available);
    if (TooLargeForPixels(fileBytes, header) || !aBuffers.Inflater)
        return false;
    uint8_t* file = aBuffers.File.Get(fileBytes);
    std::memcpy(file, head, kHeadBytes);
    size_t zlibBytes = 0;
    if (!ReadAll(aFile, file + kHeadBytes, fileBytes - kHeadBytes) || !WalkChunks(file, fileBytes, zlibBytes))
        return false;
    const uint8_t* zlib = file + kHeadBytes;
    if (!PlainZlibHeader(zlib, zlibBytes))
        return false;

    // Exactly the rows, the whole stream used: anything else is for the full reader to judge.
    uint8_t* rows = aBuffers.Rows.Get(filteredBytes + kReadPadding);
    size_t usedIn = 0, madeOut = 0;
    if (libdeflate_zlib_decompress_ex(aBuffers.Inflater.get(), zlib, zlibBytes, rows, filteredBytes, &usedIn, &madeOut)
            != LIBDEFLATE_SUCCESS
        || usedIn != zlibBytes || madeOut != filteredBytes)
        return false;
    for (size_t y = 0; y < header.Height; ++y)
        if (rows[y * (rowBytes + 1)] > 4)
            return false;

    const PngUnfilter::TKernels kernels = PngUnfilter::Best();
    const bool rgb = header.Channels == 3;
    const PngUnfilter::TRowProc unfilter = rgb ? kernels.Rgb : kernels.Rgba;
    const PngUnfilter::TPaethRowsProc paethRows = rgb ? kernels.RgbPaethRows : kernels.RgbaPaethRows;
    const auto width = static_cast<int32_t>(header.Width);
    const auto height = static_cast<int32_t>(header.Height);
    aBitmap.SetSizeForOverwrite(width, height, TPixelFormat::BGRA);
    const uint8_t* above = aBuffers.ZeroRow.Zeros(size_t(header.Width) * 4 + kReadPadding);
    const size_t stride = rowBytes + 1;
    const auto paeth = [&](int32_t y) { return y < height && rows[size_t(y) * stride] == 4; };
    for (int32_t y = 0; y < height;) {
        const uint8_t* filtered = rows + size_t(y) * stride;
        uint8_t* out = aBitmap.ScanLine(y);
        // Photographs are mostly Paeth rows; four at a time overlap their dependent steps.
        if (paeth(y) && paeth(y + 1) && paeth(y + 2) && paeth(y + 3)) {
            paethRows(filtered + 1, stride, above, out, aBitmap.Pitch(), header.Width);
            above = aBitmap.ScanLine(y + 3);
            y += 4;
            continue;
        }
        unfilter(filtered[0], filtered + 1, above, out, header.Width);
        above = out;
        ++y;
    }
    return true;
}

} // namespace

namespace PngFastRead {

bool Read(QIODevice& aFile, TBitmap& aBitmap)
{
    thread_local TThreadBuffers buffers;
    const qint64 start = aFile.pos();
    const bool taken = Decode(aFile, aBitmap, buffers); // raises before any buffer grows
    buffers.File.Trim();
    buffers.Rows.Trim();
    buffers.ZeroRow.Trim();
    if (!taken)
        aFile.seek(start);
    return taken;
}

} // namespace PngFastRead
