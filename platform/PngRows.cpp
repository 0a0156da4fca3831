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
constexpr size_t kZlibHeadBytes = 2;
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
    uint32_t Crc; // as stored: the data's are checked as they are inflated
};

// Every chunk after IHDR up to IEND checked as the fast reader checks them (lengths, order,
// the ancillary ones it skips, CRCs but those of IDAT data, which are checked as it is read
// for inflating: reading it twice cost more than the check); the IDAT data's places in aIdat.
bool WalkChunks(int aFile, int64_t aSize, std::vector<TSpan>& aIdat)
{
    enum class TPlace { BeforePixels, InPixels, AfterPixels };
    TPlace place = TPlace::BeforePixels;
    int ancillary = 0;
    thread_local std::vector<uint8_t> buffer(size_t(256) << 10);
    for (int64_t at = kHeadBytes;;) {
        uint8_t head[8];
        if (aSize - at < 12 || !ReadAt(aFile, head, 8, at))
            return false;
        const uint32_t length = Big32(head);
        if (length > kMostChunkBytes || length > aSize - at - 12)
            return false;
        uint8_t stored[4];
        if (!ReadAt(aFile, stored, 4, at + 8 + length))
            return false;
        const uint8_t* type = head + 4;
        const bool idat = IsType(type, "IDAT");
        if (idat && length > 0) {
            aIdat.push_back({at + 8, length, Big32(stored)});
        } else {
            uint32_t crc = static_cast<uint32_t>(libdeflate_crc32(0, type, 4));
            for (uint32_t done = 0; done < length;) {
                const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(buffer.size(), length - done));
                if (!ReadAt(aFile, buffer.data(), piece, at + 8 + done))
                    return false;
                crc = static_cast<uint32_t>(libdeflate_crc32(crc, buffer.data(), piece));
                done += piece;
            }
            if (crc != Big32(stored))
                return false;
        }
        at += int64_t(length) + 12;
        if (idat) {
            if (place == TPlace::AfterPixels)
                return false;
            place = TPlace::InPixels;
            continue;
        }
        if (place == TPlace::InPixels)
            place = TPlace::AfterPixels;
        if (IsType(type, "IEND"))
            return place == TPlace::AfterPixels && length == 0;
        if (++ancillary > kMostAncillaryChunks || !IsHarmlessAncillary(type, length))
            return false;
    }
}

// The first bytes of the IDAT data, across chunks if they are that short.
bool ReadIdatHead(int aFile, const std::vector<TSpan>& aIdat, uint8_t* aHead, size_t aBytes)
{
    size_t got = 0;
    for (size_t c = 0; c < aIdat.size() && got < aBytes; ++c) {
        const size_t piece = std::min<size_t>(aIdat[c].Bytes, aBytes - got);
        if (!ReadAt(aFile, aHead + got, piece, aIdat[c].At))
            return false;
        got += piece;
    }
    return got == aBytes;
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
        uint8_t zlibHead[kZlibHeadBytes];
        FIdat.clear();
        if (!WalkChunks(FFile, info.st_size, FIdat) || !ReadIdatHead(FFile, FIdat, zlibHead, kZlibHeadBytes)
            || !PlainZlibHeader(zlibHead, kZlibHeadBytes))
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
        // Raw deflate: the header was checked at opening and is skipped; the data's check value
        // is computed here by libdeflate, many times faster than zlib's own.
        FStream = z_stream{};
        if (inflateInit2(&FStream, -15) != Z_OK)
            return false;
        FStarted = true;
        FChunk = 0;
        FChunkDone = 0;
        FChunkCrc = 0;
        FSkip = kZlibHeadBytes;
        FAdler = 1;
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

    // Refills the input from the next IDAT data, each chunk's CRC checked as its last bytes are
    // read; false at their end, when the file shrank or a chunk is damaged.
    bool Refill()
    {
        while (FChunk < FIdat.size()) {
            const TSpan& span = FIdat[FChunk];
            if (FChunkDone == 0)
                FChunkCrc = static_cast<uint32_t>(libdeflate_crc32(0, "IDAT", 4));
            const size_t bytes = std::min<size_t>(FInput.size(), span.Bytes - FChunkDone);
            if (!ReadAt(FFile, FInput.data(), bytes, span.At + FChunkDone))
                return false;
            FChunkCrc = static_cast<uint32_t>(libdeflate_crc32(FChunkCrc, FInput.data(), bytes));
            FChunkDone += static_cast<uint32_t>(bytes);
            if (FChunkDone == span.Bytes) {
                if (FChunkCrc != span.Crc)
                    return false;
                ++FChunk;
                FChunkDone = 0;
            }
            const size_t skip = std::min(FSkip, bytes);
            FSkip -= skip;
            FStream.next_in = FInput.data() + skip;
            FStream.avail_in = static_cast<uInt>(bytes - skip);
            if (FStream.avail_in > 0)
                return true;
        }
        return false;
    }

    // One inflate step, the check value kept up with what it wrote.
    int InflateStep()
    {
        const Bytef* from = FStream.next_out;
        const int result = inflate(&FStream, Z_NO_FLUSH);
        FAdler = static_cast<uint32_t>(libdeflate_adler32(FAdler, from, static_cast<size_t>(FStream.next_out - from)));
        return result;
    }

    // After the deflate data: its check value, then nothing more.
    bool CheckEnd()
    {
        uint8_t stored[4];
        for (uint8_t& byte : stored) {
            if (FStream.avail_in == 0 && !Refill())
                return false;
            byte = *FStream.next_in++;
            --FStream.avail_in;
        }
        // Every chunk read (and its CRC checked) and nothing left of the last.
        return Big32(stored) == FAdler && FStream.avail_in == 0 && FChunk == FIdat.size();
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
            const int result = InflateStep();
            if (result == Z_STREAM_END)
                return FStream.avail_out == 0 && aLast && CheckEnd();
            if (result != Z_OK)
                return false;
        }
        if (!aLast)
            return true;
        // The deflate data's end may lie beyond the last row's bytes.
        uint8_t spare;
        for (;;) {
            FStream.next_out = &spare;
            FStream.avail_out = 1;
            if (FStream.avail_in == 0 && !Refill())
                return false;
            const int result = InflateStep();
            if (result == Z_STREAM_END)
                return FStream.avail_out == 1 && CheckEnd();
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
    uint32_t FChunkCrc = 0; // of the chunk's type and what was read of its data
    size_t FSkip = 0;       // header bytes still to skip
    uint32_t FAdler = 1;    // of the data inflated so far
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
