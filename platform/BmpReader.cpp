/*
 * Decodes the plain BMP layouts (uncompressed, one plane, 24-bit with a 40-, 108- or 124-byte info
 * header, or 32-bit with the 40-byte one) straight into BGRA rows, and checks any BMP header
 * against the file's size. ParsePlainHeader is the single gate: ReadPlainBmp and
 * TPlainBmpRows::Open accept a file only after it passes and after the file is found long enough
 * for every pixel row. ReadPlainBmp then fills a whole bitmap in one sequential pass, while
 * TPlainBmpRows keeps a descriptor open and expands any band of rows on demand with positioned
 * reads.
 */
#include "BmpReader.h"

#include "Bitmap.h"
#include "ImageLimits.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40; // BITMAPINFOHEADER
constexpr uint32_t kUncompressed = 0; // BI_RGB
constexpr uint32_t kBitFields = 3;    // BI_BITFIELDS
constexpr uint32_t kAlphaBitFields = 6; // BI_ALPHABITFIELDS
// A 4000-pixel 24-bit image has 12000-byte rows, so ReadBgrRows reads 21 of them per chunk.
constexpr int64_t kChunkBytes = 256 * 1024; // rows read at once: stays in the cache

// BMP stores every number low byte first, so these readers give the same result on any host byte
// order; I32 keeps the bits, so 0xFFFFFFFF reads as -1, a top-down height.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// Only aWidth pixels are taken, so the padding at the end of a file row is never copied; each gets
// alpha 0xFF.
void ExpandBgrRow(const uint8_t* aSrc, uint8_t* aDst, int32_t aWidth)
{
    for (int32_t x = 0; x < aWidth; ++x, aSrc += 3, aDst += 4) {
        aDst[0] = aSrc[0];
        aDst[1] = aSrc[1];
        aDst[2] = aSrc[2];
        aDst[3] = 0xFF;
    }
}

// 32-bit files without an alpha mask hold no alpha: the fourth byte is ignored.
void OpaqueBgraRow(const uint8_t* aSrc, uint8_t* aDst, int32_t aWidth)
{
    for (int32_t x = 0; x < aWidth; ++x) {
        // Copying through a 32-bit value avoids unaligned access, and each pixel is read before it
        // is written, so the same row can be source and destination, as ReadBgraRows uses it.
        uint32_t pixel;
        std::memcpy(&pixel, aSrc + 4 * x, 4);
        pixel |= 0xFF000000u;
        std::memcpy(aDst + 4 * x, &pixel, 4);
    }
}

// Only the layouts whose decoding is fixed by the header alone; larger headers with
// 32-bit pixels may carry an alpha mask, so the generic codec keeps those.
bool ParsePlainHeader(const uint8_t* aHead, TPlainBmpHeader& aOut)
{
    if (aHead[0] != 'B' || aHead[1] != 'M')
        return false;
    const uint32_t infoSize = U32(aHead + 14);
    const int32_t width = I32(aHead + 18);
    const int32_t height = I32(aHead + 22);
    const uint16_t planes = U16(aHead + 26);
    const uint16_t bits = U16(aHead + 28);
    const uint32_t compression = U32(aHead + 30);
    // 24-bit pixels decode the same way under the 40-, 108- and 124-byte headers, so all three are
    // taken; 32-bit only with the 40-byte one.
    const bool known24 = bits == 24 && (infoSize == 40 || infoSize == 108 || infoSize == 124);
    const bool known32 = bits == 32 && infoSize == kInfoHeaderBytes;
    if (planes != 1 || compression != kUncompressed || !(known24 || known32))
        return false;
    // A negative height means top-down rows; INT32_MIN is refused because its magnitude does not
    // fit in Rows.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    const int64_t rows = std::llabs(static_cast<int64_t>(height));
    // Above the image limit the generic reader refuses the image with its reason.
    if (!ImageLimits::Check(width, rows).isEmpty())
        return false;
    const uint32_t offset = U32(aHead + 10);
    // The pixels may not start inside the headers themselves.
    if (offset < kFileHeaderBytes + infoSize)
        return false;
    aOut.PixelOffset = offset;
    aOut.Width = width;
    aOut.Rows = static_cast<int32_t>(rows);
    aOut.BottomUp = height > 0;
    aOut.BitsPerPixel = bits;
    // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16
    // bytes, 15 of pixels and 1 of padding.
    aOut.FilePitch = (static_cast<int64_t>(width) * bits + 31) / 32 * 4;
    return true;
}

// In a bottom-up file of 3 rows, file row 0 becomes bitmap row 2; top-down rows keep their index.
int32_t BitmapRow(const TPlainBmpHeader& aBmp, int32_t aFileRow)
{
    return aBmp.BottomUp ? aBmp.Rows - 1 - aFileRow : aFileRow;
}

// 32-bit rows already have the storage's layout: each goes straight into its row.
bool ReadBgraRows(QIODevice& aFile, const TPlainBmpHeader& aBmp, TBitmap& aBitmap)
{
    for (int32_t fileRow = 0; fileRow < aBmp.Rows; ++fileRow) {
        uint8_t* row = aBitmap.ScanLine(BitmapRow(aBmp, fileRow));
        // At 32 bits FilePitch is exactly width times 4, so each read fills one storage row's
        // pixels and nothing past them.
        if (aFile.read(reinterpret_cast<char*>(row), aBmp.FilePitch) != aBmp.FilePitch)
            return false;
        OpaqueBgraRow(row, row, aBmp.Width);
    }
    return true;
}

// 24-bit rows are read a cache-sized chunk at a time and widened into the storage.
bool ReadBgrRows(QIODevice& aFile, const TPlainBmpHeader& aBmp, TBitmap& aBitmap)
{
    // At least one row per chunk even when a single row exceeds kChunkBytes, and never more rows
    // than the image has, so a small image gets only the buffer it needs.
    const int32_t rowsPerChunk = static_cast<int32_t>(std::clamp<int64_t>(kChunkBytes / aBmp.FilePitch, 1, aBmp.Rows));
    const auto chunk = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(rowsPerChunk * aBmp.FilePitch));
    for (int32_t first = 0; first < aBmp.Rows; first += rowsPerChunk) {
        // The last chunk may be short: 50 rows at 21 per chunk are read as 21, 21, then 8.
        const int32_t count = std::min(rowsPerChunk, aBmp.Rows - first);
        const qint64 bytes = count * aBmp.FilePitch;
        if (aFile.read(reinterpret_cast<char*>(chunk.get()), bytes) != bytes)
            return false;
        for (int32_t k = 0; k < count; ++k)
            ExpandBgrRow(chunk.get() + k * aBmp.FilePitch, aBitmap.ScanLine(BitmapRow(aBmp, first + k)), aBmp.Width);
    }
    return true;
}

} // namespace

QString BmpDamage(QIODevice& aFile)
{
    uint8_t head[kFileHeaderBytes + kInfoHeaderBytes] = {};
    // Sequential devices cannot be sized or rewound, so they are left to the codec.
    if (aFile.isSequential() || !aFile.seek(0))
        return {};
    const qint64 got = aFile.read(reinterpret_cast<char*>(head), sizeof head);
    // Rewinds whatever was read, so the codec that follows starts at the file's first byte.
    aFile.seek(0);
    // 26 bytes are the least a 12-byte OS/2 header needs; shorter data or a missing BM signature
    // is not judged here.
    if (got < kFileHeaderBytes + 12 || head[0] != 'B' || head[1] != 'M')
        return {};
    const int64_t size = aFile.size();
    const uint32_t infoSize = U32(head + 14);
    const bool core = infoSize == 12; // the old OS/2 header: 16-bit sizes
    // Every other header must have supplied all 40 info bytes that the reads below use.
    if (!core && got < qint64(sizeof head))
        return {};
    const int64_t width = core ? U16(head + 18) : I32(head + 18);
    const int64_t height = core ? U16(head + 20) : I32(head + 22);
    const uint16_t bits = core ? U16(head + 24) : U16(head + 28);
    const uint32_t compression = core ? 0 : U32(head + 30);
    const uint32_t offset = U32(head + 10);
    if (offset >= size)
        return QStringLiteral("the file is damaged: its pixel data would start at byte %1, past its end (%2 bytes)")
            .arg(offset).arg(size);
    const bool uncompressed = compression == kUncompressed || compression == kBitFields
                              || compression == kAlphaBitFields;
    if (!uncompressed || width <= 0 || height == 0 || height == INT32_MIN
        || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return {}; // the codec judges these itself
    // Up to 2^34 bytes a row times 2^31 rows: counted in 128 bits.
    const __int128 pixelBytes = __int128((width * bits + 31) / 32 * 4) * std::llabs(height);
    // Here offset is below size, so size - offset is positive: a 100-byte file with offset 54 and
    // 4 rows of 16 bytes needs 64 but holds 46, and is reported cut short.
    if (pixelBytes > size - offset)
        return QStringLiteral("the file is damaged: its pixel data is cut short (%1 of %2 bytes)")
            .arg(size - offset).arg(pixelBytes > INT64_MAX ? QStringLiteral("more than 2^63") : QString::number(int64_t(pixelBytes)));
    return {};
}

bool ReadPlainBmp(const QString& aFileName, TBitmap& aBitmap)
{
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) && ReadPlainBmp(file, aBitmap);
}

bool ReadPlainBmp(QIODevice& file, TBitmap& aBitmap)
{
    // The pixel offset is reached by seeking, so only random-access devices are taken.
    if (file.isSequential() || !file.seek(0))
        return false;
    uint8_t head[kFileHeaderBytes + kInfoHeaderBytes];
    TPlainBmpHeader bmp;
    if (file.read(reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head) || !ParsePlainHeader(head, bmp))
        return false;
    // Tested before SetSizeForOverwrite, so a file too short for its rows costs no allocation and
    // leaves aBitmap untouched; the 64-bit sum cannot wrap.
    if (static_cast<int64_t>(bmp.PixelOffset) + bmp.FilePitch * bmp.Rows > file.size() || !file.seek(bmp.PixelOffset))
        return false;

    // Unfilled storage is enough because both row readers write every pixel of every row.
    aBitmap.SetSizeForOverwrite(bmp.Width, bmp.Rows, TPixelFormat::BGRA);
    if (!(bmp.BitsPerPixel == 32 ? ReadBgraRows(file, bmp, aBitmap) : ReadBgrRows(file, bmp, aBitmap))) {
        aBitmap.SetSize(0, 0); // the file shrank under us: no half-filled image
        return false;
    }
    return true;
}

TPlainBmpRows::~TPlainBmpRows()
{
    if (FFile >= 0)
        ::close(FFile);
}

// Leaves -1 in the source, so only one object ever closes the descriptor.
TPlainBmpRows::TPlainBmpRows(TPlainBmpRows&& aOther) noexcept
    : FFile(std::exchange(aOther.FFile, -1)), FBmp(aOther.FBmp)
{
}

bool TPlainBmpRows::Open(const QString& aFileName)
{
    // An object opens one file at most; a second Open fails and keeps the first.
    if (FFile >= 0)
        return false;
    const int file = ::open(QFile::encodeName(aFileName).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    uint8_t head[kFileHeaderBytes + kInfoHeaderBytes];
    TPlainBmpHeader bmp;
    struct stat info {};
    // Only regular files pass, and the size fstat reports bounds all pixel rows, the same test
    // ReadPlainBmp makes.
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)
        || ::pread(file, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || !ParsePlainHeader(head, bmp)
        || static_cast<int64_t>(bmp.PixelOffset) + bmp.FilePitch * bmp.Rows > info.st_size) {
        ::close(file);
        return false;
    }
    FFile = file;
    FBmp = bmp;
    return true;
}

bool TPlainBmpRows::ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const
{
    // Fails for an unopened object and for empty, reversed or out-of-range bands.
    if (FFile < 0 || aY0 < 0 || aY1 > FBmp.Rows || aY0 >= aY1)
        return false;
    // The band's rows lie together in the file, upside down in a bottom-up one.
    const int32_t count = aY1 - aY0;
    // With 10 bottom-up rows, the band 2..5 (rows 2, 3, 4) lies in file rows 5, 6 and 7, file row
    // 5 holding image row 4.
    const int64_t firstFileRow = FBmp.BottomUp ? FBmp.Rows - aY1 : aY0;
    const size_t bytes = static_cast<size_t>(count * FBmp.FilePitch);
    // One growing buffer per thread, and pread moves no shared file position, so threads reading
    // bands of the same object do not disturb each other.
    thread_local std::vector<uint8_t> band;
    if (band.size() < bytes)
        band.resize(bytes);
    // pread may return fewer bytes than asked, so reading resumes where it stopped; zero means the
    // file ended early.
    for (size_t done = 0; done < bytes;) {
        const ssize_t got = ::pread(FFile, band.data() + done, bytes - done,
                                    static_cast<off_t>(FBmp.PixelOffset + firstFileRow * FBmp.FilePitch + done));
        if (got <= 0)
            return false; // the file shrank under us
        done += static_cast<size_t>(got);
    }
    for (int32_t k = 0; k < count; ++k) {
        // Puts a bottom-up band back in top-first order: in the example above, k = 0 gives y = 4.
        const int32_t y = FBmp.BottomUp ? aY1 - 1 - k : aY0 + k;
        const uint8_t* src = band.data() + k * FBmp.FilePitch;
        uint8_t* dst = aRows + static_cast<ptrdiff_t>(y - aY0) * aPitch;
        if (FBmp.BitsPerPixel == 32)
            OpaqueBgraRow(src, dst, FBmp.Width);
        else
            ExpandBgrRow(src, dst, FBmp.Width);
    }
    return true;
}
