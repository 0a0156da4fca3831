// The JPEG reader by rows: libjpeg over the file read in small pieces; any warning or error
// ends it (TurboJPEG's stop-on-warning), so what it gives is what the whole-file reader gives.
#include "JpegRows.h"

#include "ImageLimits.h"
#include "JpegCodec.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

constexpr size_t kInputBytes = size_t(32) << 10;
constexpr int32_t kMostRowsAtOnce = 16;
// Headers larger than this (big metadata segments) are left to the whole-file reader.
constexpr int64_t kMostHeaderBytes = int64_t(1) << 20;

struct TErrors {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
};

[[noreturn]] void Stop(j_common_ptr aInfo) { std::longjmp(reinterpret_cast<TErrors*>(aInfo->err)->Jump, 1); }

void Message(j_common_ptr aInfo, int aLevel)
{
    if (aLevel < 0) // a warning: corrupt data, a premature end
        Stop(aInfo);
}

struct TSource {
    jpeg_source_mgr Mgr;
    int File = -1;
    int64_t At = 0;
    JOCTET Buffer[kInputBytes];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr aInfo)
{
    auto* source = reinterpret_cast<TSource*>(aInfo->src);
    const ssize_t got = ::pread(source->File, source->Buffer, kInputBytes, static_cast<off_t>(source->At));
    if (got <= 0)
        Stop(reinterpret_cast<j_common_ptr>(aInfo)); // where libjpeg would warn of a premature end
    source->At += got;
    source->Mgr.next_input_byte = source->Buffer;
    source->Mgr.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void SkipInput(j_decompress_ptr aInfo, long aBytes)
{
    auto* source = reinterpret_cast<TSource*>(aInfo->src);
    if (aBytes <= 0)
        return;
    if (static_cast<size_t>(aBytes) <= source->Mgr.bytes_in_buffer) {
        source->Mgr.next_input_byte += aBytes;
        source->Mgr.bytes_in_buffer -= static_cast<size_t>(aBytes);
        return;
    }
    source->At += aBytes - static_cast<long>(source->Mgr.bytes_in_buffer);
    source->Mgr.bytes_in_buffer = 0;
}

bool ReadAt(int aFile, uint8_t* aDst, size_t aBytes, int64_t aAt)
{
    return ::pread(aFile, aDst, aBytes, static_cast<off_t>(aAt)) == static_cast<ssize_t>(aBytes);
}

class TJpegRowDecoder : public TRowDecoder {
public:
    explicit TJpegRowDecoder(QString aFile) : FName(std::move(aFile))
    {
        FInfo.err = jpeg_std_error(&FErrors.Mgr);
        FErrors.Mgr.error_exit = Stop;
        FErrors.Mgr.emit_message = Message;
        FSource.Mgr.init_source = InitSource;
        FSource.Mgr.fill_input_buffer = FillInput;
        FSource.Mgr.skip_input_data = SkipInput;
        FSource.Mgr.resync_to_restart = jpeg_resync_to_restart;
        FSource.Mgr.term_source = TermSource;
    }
    ~TJpegRowDecoder() override { Close(); }

    bool Open()
    {
        FSource.File = ::open(QFile::encodeName(FName).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        uint8_t start[2], end[2];
        // A file cut short lacks its end marker: read whole, the codecs say how it is damaged.
        if (FSource.File < 0 || ::fstat(FSource.File, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 4
            || !ReadAt(FSource.File, start, 2, 0) || !ReadAt(FSource.File, end, 2, info.st_size - 2)
            || start[0] != 0xFF || start[1] != 0xD8 || end[0] != 0xFF || end[1] != JPEG_EOI)
            return Fail();
        return Start() || Fail();
    }

    int32_t Width() const override { return static_cast<int32_t>(FInfo.output_width); }
    int32_t Height() const override { return static_cast<int32_t>(FInfo.output_height); }
    int64_t Bytes() const override
    {
        // libjpeg's row groups: a context of three for each component's upsampling.
        return int64_t(FInfo.output_width) * FInfo.num_components * FInfo.max_v_samp_factor * DCTSIZE * 3
               + static_cast<int64_t>(sizeof(TSource)) + (int64_t(16) << 10);
    }

    bool ReadRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) override
    {
        if (!FStarted || aY0 != static_cast<int32_t>(FInfo.output_scanline) || aY1 <= aY0 || aY1 > Height())
            return false;
        if (setjmp(FErrors.Jump))
            return Fail();
        while (static_cast<int32_t>(FInfo.output_scanline) < aY1) {
            JSAMPROW rows[kMostRowsAtOnce];
            const int32_t first = static_cast<int32_t>(FInfo.output_scanline);
            const int32_t count = std::min(kMostRowsAtOnce, aY1 - first);
            for (int32_t k = 0; k < count; ++k)
                rows[k] = aRows + static_cast<ptrdiff_t>(first - aY0 + k) * aPitch;
            jpeg_read_scanlines(&FInfo, rows, static_cast<JDIMENSION>(count));
        }
        // The rest up to the end marker, as the whole-file reader reads it.
        if (aY1 == Height())
            jpeg_finish_decompress(&FInfo);
        return true;
    }

    bool Restart() override
    {
        Close();
        return Open();
    }

private:
    // The header and the decoder's start; false for what the whole-file reader must take.
    bool Start()
    {
        if (setjmp(FErrors.Jump))
            return false;
        jpeg_create_decompress(&FInfo);
        FCreated = true;
        FSource.At = 0;
        FSource.Mgr.bytes_in_buffer = 0;
        FSource.Mgr.next_input_byte = nullptr;
        FInfo.src = &FSource.Mgr;
        if (jpeg_read_header(&FInfo, TRUE) != JPEG_HEADER_OK || FInfo.image_width == 0 || FInfo.image_height == 0
            // Several scans keep every coefficient of the frame: no saving over the whole frame.
            || jpeg_has_multiple_scans(&FInfo) || FInfo.jpeg_color_space == JCS_CMYK
            || FInfo.jpeg_color_space == JCS_YCCK
            || !ImageLimits::Check(FInfo.image_width, FInfo.image_height).isEmpty() || !WholeFileReaderTakes())
            return false;
        FInfo.out_color_space = JCS_EXT_BGRA;
        FInfo.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&FInfo);
        if (FInfo.output_width != FInfo.image_width || FInfo.output_height != FInfo.image_height
            || FInfo.output_components != 4)
            return false;
        FStarted = true;
        return true;
    }

    // TurboJPEG declines some headers libjpeg decodes (sampling factors it has no name for):
    // it is asked about the bytes libjpeg has read, up to the first scan.
    bool WholeFileReaderTakes()
    {
        const int64_t bytes = FSource.At - static_cast<int64_t>(FSource.Mgr.bytes_in_buffer);
        if (bytes < 4 || bytes > kMostHeaderBytes)
            return false;
        std::vector<uint8_t> header(static_cast<size_t>(bytes));
        return ReadAt(FSource.File, header.data(), header.size(), 0)
               && JpegCodec::TakesHeader(header.data(), header.size());
    }

    bool Fail()
    {
        Close();
        return false;
    }

    void Close()
    {
        if (FCreated)
            jpeg_destroy_decompress(&FInfo);
        FCreated = FStarted = false;
        if (FSource.File >= 0)
            ::close(FSource.File);
        FSource.File = -1;
    }

    QString FName;
    jpeg_decompress_struct FInfo{};
    TErrors FErrors{};
    TSource FSource{};
    bool FCreated = false;
    bool FStarted = false;
};

} // namespace

namespace JpegRows {

std::unique_ptr<TRowDecoder> Open(const QString& aFile)
{
    return RowDecoders::OpenedOrNull<TJpegRowDecoder>(aFile);
}

} // namespace JpegRows
