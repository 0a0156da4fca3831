// The PNG reader by rows: the file's chunks walked and checked once at opening, then the IDAT
// data inflated by zlib a few rows at a time and unfiltered by the fast reader's kernels.
#include "PngRows.h"

#include "ImageLimits.h"
#include "PngLayout.h"
#include "PngUnfilter.h"

#include <QFile>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace PngLayout;

constexpr size_t kInputBytes = size_t(32) << 10;
// Rows inflated at once: four Paeth rows are unfiltered together.
constexpr int32_t kRowsAtOnce = 4;

bool ReadAt(int aFile, uint8_t* aDst, size_t aBytes, int64_t aAt)
{
    while (aBytes > 0) {
        const ssize_t got = ::pread(aFile, aDst, aBytes, static_cast<off_t>(aAt));
        if (got <= 0)
            return false;
        aDst += got;
        aBytes -= static_cast<size_t>(got);
        aAt += got;
    }
    return true;
}

struct TSpan {
    int64_t At;
    uint32_t Bytes;
};

// Every chunk after IHDR up to IEND checked as the fast reader checks them (lengths, CRCs,
// order, the ancillary ones it skips); the IDAT data's places in aIdat.
bool WalkChunks(int aFile, int64_t aSize, std::vector<TSpan>& aIdat, uint8_t aZlibHead[2])
{
    enum class TPlace { BeforePixels, InPixels, AfterPixels };
    TPlace place = TPlace::BeforePixels;
    int ancillary = 0;
    size_t zlibHeadBytes = 0;
    thread_local std::vector<uint8_t> buffer(size_t(256) << 10);
    for (int64_t at = kHeadBytes;;) {
        uint8_t head[8];
        if (aSize - at < 12 || !ReadAt(aFile, head, 8, at))
            return false;
        const uint32_t length = Big32(head);
        if (length > kMostChunkBytes || length > aSize - at - 12)
            return false;
        uint32_t crc = static_cast<uint32_t>(libdeflate_crc32(0, head + 4, 4));
        const bool idat = IsType(head + 4, "IDAT");
        for (uint32_t done = 0; done < length;) {
            const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(buffer.size(), length - done));
            if (!ReadAt(aFile, buffer.data(), piece, at + 8 + done))
                return false;
            crc = static_cast<uint32_t>(libdeflate_crc32(crc, buffer.data(), piece));
            if (idat)
                for (uint32_t i = 0; i < piece && zlibHeadBytes < 2; ++i)
                    aZlibHead[zlibHeadBytes++] = buffer[i];
            done += piece;
        }
        uint8_t stored[4];
        if (!ReadAt(aFile, stored, 4, at + 8 + length) || crc != Big32(stored))
            return false;
        const uint8_t* type = head + 4;
        if (idat) {
            if (place == TPlace::AfterPixels)
                return false;
            place = TPlace::InPixels;
            if (length > 0)
                aIdat.push_back({at + 8, length});
            at += int64_t(length) + 12;
            continue;
        }
        at += int64_t(length) + 12;
        if (place == TPlace::InPixels)
            place = TPlace::AfterPixels;
        if (IsType(type, "IEND"))
            return place == TPlace::AfterPixels && length == 0 && PlainZlibHeader(aZlibHead, zlibHeadBytes);
        if (++ancillary > kMostAncillaryChunks || !IsHarmlessAncillary(type, length))
            return false;
    }
}

class TPngRowDecoder : public TRowDecoder {
public:
    explicit TPngRowDecoder(QString aFile) : FName(std::move(aFile)) {}
    ~TPngRowDecoder() override { Close(); }

    bool Open()
    {
        FFile = ::open(QFile::encodeName(FName).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        uint8_t head[kHeadBytes];
        if (FFile < 0 || ::fstat(FFile, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < int64_t(kHeadBytes)
            || !ReadAt(FFile, head, kHeadBytes, 0) || !ReadImageHeader(head, FHeader)
            || !ImageLimits::Check(FHeader.Width, FHeader.Height).isEmpty()
            || static_cast<uint32_t>(libdeflate_crc32(0, head + 12, 17)) != Big32(head + 29)
            || TooLargeForPixels(static_cast<size_t>(info.st_size), FHeader))
            return false;
        uint8_t zlibHead[2];
        FIdat.clear();
        if (!WalkChunks(FFile, info.st_size, FIdat, zlibHead))
            return false;
        const size_t stride = FHeader.RowBytes() + 1;
        FRaw.assign(stride * kRowsAtOnce + kReadPadding, 0);
        FAbove.assign(size_t(FHeader.Width) * 4 + kReadPadding, 0);
        FInput.resize(kInputBytes);
        return Start();
    }

    int32_t Width() const override { return static_cast<int32_t>(FHeader.Width); }
    int32_t Height() const override { return static_cast<int32_t>(FHeader.Height); }
    int64_t Bytes() const override
    {
        // zlib's state and window beside the buffers.
        return static_cast<int64_t>(FRaw.size() + FAbove.size() + FInput.size() + FIdat.size() * sizeof(TSpan))
               + (int64_t(48) << 10);
    }

    bool ReadRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) override
    {
        if (!FStarted || aY0 != FNextRow || aY1 <= aY0 || aY1 > Height())
            return false;
        const PngUnfilter::TKernels kernels = PngUnfilter::Best();
        const bool rgb = FHeader.Channels == 3;
        const PngUnfilter::TRowProc unfilter = rgb ? kernels.Rgb : kernels.Rgba;
        const PngUnfilter::TPaethRowsProc paethRows = rgb ? kernels.RgbPaethRows : kernels.RgbaPaethRows;
        const size_t stride = FHeader.RowBytes() + 1;
        const uint8_t* above = FAbove.data();
        for (int32_t y = aY0; y < aY1;) {
            const int32_t count = std::min(kRowsAtOnce, aY1 - y);
            if (!Inflate(FRaw.data(), stride * count, y + count == Height()))
                return Fail();
            uint8_t* out = aRows + static_cast<ptrdiff_t>(y - aY0) * aPitch;
            for (int32_t k = 0; k < count; ++k)
                if (FRaw[k * stride] > 4)
                    return Fail();
            if (count == kRowsAtOnce && FRaw[0] == 4 && FRaw[stride] == 4 && FRaw[2 * stride] == 4
                && FRaw[3 * stride] == 4) {
                paethRows(FRaw.data() + 1, stride, above, out, aPitch, FHeader.Width);
                above = out + 3 * static_cast<ptrdiff_t>(aPitch);
            } else {
                for (int32_t k = 0; k < count; ++k, out += aPitch) {
                    unfilter(FRaw[k * stride], FRaw.data() + k * stride + 1, above, out, FHeader.Width);
                    above = out;
                }
            }
            y += count;
        }
        std::memcpy(FAbove.data(), above, size_t(FHeader.Width) * 4);
        FNextRow = aY1;
        return true;
    }

    bool Restart() override
    {
        Close();
        return Open();
    }

private:
    bool Start()
    {
        FStream = z_stream{};
        if (inflateInit(&FStream) != Z_OK)
            return false;
        FStarted = true;
        FChunk = 0;
        FChunkDone = 0;
        FNextRow = 0;
        std::fill(FAbove.begin(), FAbove.end(), 0);
        return true;
    }

    void Close()
    {
        if (FStarted)
            inflateEnd(&FStream);
        FStarted = false;
        if (FFile >= 0)
            ::close(FFile);
        FFile = -1;
    }

    bool Fail()
    {
        Close();
        return false;
    }

    // Refills the input from the next IDAT data; false at their end or when the file shrank.
    bool Refill()
    {
        while (FChunk < FIdat.size() && FChunkDone == FIdat[FChunk].Bytes) {
            ++FChunk;
            FChunkDone = 0;
        }
        if (FChunk == FIdat.size())
            return false;
        const TSpan& span = FIdat[FChunk];
        const size_t bytes = std::min<size_t>(FInput.size(), span.Bytes - FChunkDone);
        if (!ReadAt(FFile, FInput.data(), bytes, span.At + FChunkDone))
            return false;
        FChunkDone += static_cast<uint32_t>(bytes);
        FStream.next_in = FInput.data();
        FStream.avail_in = static_cast<uInt>(bytes);
        return true;
    }

    // Exactly aBytes of rows; at the last rows the stream must end there and use all the data,
    // as the whole-file reader requires.
    bool Inflate(uint8_t* aDst, size_t aBytes, bool aLast)
    {
        FStream.next_out = aDst;
        FStream.avail_out = static_cast<uInt>(aBytes);
        while (FStream.avail_out > 0) {
            if (FStream.avail_in == 0 && !Refill())
                return false;
            const int result = inflate(&FStream, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                return FStream.avail_out == 0 && aLast && FStream.avail_in == 0 && !Refill();
            if (result != Z_OK)
                return false;
        }
        if (!aLast)
            return true;
        // The stream's end (its check value) may lie beyond the last row's bytes.
        uint8_t spare;
        for (;;) {
            FStream.next_out = &spare;
            FStream.avail_out = 1;
            if (FStream.avail_in == 0 && !Refill())
                return false;
            const int result = inflate(&FStream, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                return FStream.avail_out == 1 && FStream.avail_in == 0 && !Refill();
            if (result != Z_OK || FStream.avail_out == 0)
                return false;
        }
    }

    QString FName;
    int FFile = -1;
    TImageHeader FHeader;
    std::vector<TSpan> FIdat;
    size_t FChunk = 0;
    uint32_t FChunkDone = 0;
    z_stream FStream{};
    bool FStarted = false;
    int32_t FNextRow = 0;
    std::vector<uint8_t> FRaw;
    std::vector<uint8_t> FAbove; // the row above the next, as written
    std::vector<uint8_t> FInput;
};

} // namespace

namespace PngRows {

std::unique_ptr<TRowDecoder> Open(const QString& aFile)
{
    return RowDecoders::OpenedOrNull<TPngRowDecoder>(aFile);
}

} // namespace PngRows
