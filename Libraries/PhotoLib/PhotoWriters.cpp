// TIFF, WebP and JPEG writing: C handles owned here, rows turned from BGRA into the files' order.
#include "PhotoWriters.h"

#include "Bitmap.h"
#include "Exceptions.h"
#include "SaveFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>
#include <memory>
#include <tiffio.h>
#include <vector>
#include <webp/encode.h>
#include <webp/mux.h>

namespace {

// One deleter type serves three kinds of handle. The int overload closes a descriptor only while
// it is non-negative, so setting Fd to -1 takes ownership away from it.
struct TTiffFree {
    void operator()(TIFF* p) const { TIFFClose(p); }
    void operator()(TIFFOpenOptions* p) const { TIFFOpenOptionsFree(p); }
    void operator()(int* p) const
    {
        if (*p >= 0)
            ::close(*p);
    }
};
struct TWebpFree {
    void operator()(uint8_t* p) const { WebPFree(p); }
    void operator()(WebPMux* p) const { WebPMuxDelete(p); }
};

// Looks at byte 3 of each 4-byte pixel; a bitmap with no pixels counts as opaque.
bool Opaque(const TBitmap& aBitmap)
{
    for (int32_t y = 0; y < aBitmap.Height(); ++y) {
        const uint8_t* row = aBitmap.ScanLine(y);
        for (int32_t x = 0; x < aBitmap.Width(); ++x)
            if (row[4 * x + 3] != 0xFF)
                return false;
    }
    return true;
}

// libtiff's complaint, kept instead of printed.
int KeepTiffError(TIFF*, void* aUser, const char*, const char* aFormat, va_list aArgs)
{
    // Longer texts are cut to fit the buffer, and each message replaces the one before, so the
    // last one is kept.
    char text[512];
    std::vsnprintf(text, sizeof text, aFormat, aArgs);
    *static_cast<QString*>(aUser) = QString::fromLocal8Bit(text);
    // Returning non-zero marks the message as handled, so libtiff does not pass it on to its
    // global handler.
    return 1;
}

void WriteBytes(const QString& aFile, const uint8_t* aData, size_t aSize)
{
    // WriteNewFile returns an empty string on success, or the reason it failed.
    if (const QString why = WriteNewFile(aFile, reinterpret_cast<const char*>(aData), aSize); !why.isEmpty())
        throw EInOutError(why);
}

// libtiff's own writes give up on a short write without a reason; these try again and keep
// the system's reason for the call that failed.
struct TTiffFile {
    // Holds the descriptor, with -1 meaning none, and the first failure reason from TiffWrite.
    int Fd = -1;
    QString Why;
};

tmsize_t TiffRead(thandle_t aFile, void* aData, tmsize_t aSize)
{
    return ::read(static_cast<TTiffFile*>(aFile)->Fd, aData, static_cast<size_t>(aSize));
}

tmsize_t TiffWrite(thandle_t aFile, void* aData, tmsize_t aSize)
{
    auto* file = static_cast<TTiffFile*>(aFile);
    // Once a reason is kept, later writes fail at once, so the first reason is not overwritten.
    if (!file->Why.isEmpty())
        return -1;
    file->Why = WriteAll(file->Fd, static_cast<const char*>(aData), static_cast<size_t>(aSize));
    // Success reports the whole request as written; -1 is what libtiff takes as a failed write.
    return file->Why.isEmpty() ? aSize : -1;
}

toff_t TiffSeek(thandle_t aFile, toff_t aAt, int aWhence)
{
    const off_t at = ::lseek(static_cast<TTiffFile*>(aFile)->Fd, static_cast<off_t>(aAt), aWhence);
    // A failed lseek becomes (toff_t)-1, the value libtiff sees as a failed seek.
    return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

int TiffClose(thandle_t) { return 0; } // the descriptor is closed by its owner

toff_t TiffSize(thandle_t aFile)
{
    struct stat st {};
    // If fstat fails, the size is reported as 0.
    return ::fstat(static_cast<TTiffFile*>(aFile)->Fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

// Returning 0 declines memory mapping, so libtiff works through the read and seek procedures.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

} // namespace

namespace PhotoWriters {

// Steps run in this order: error handlers, the descriptor, the TIFF handle, tags, rows, the
// directory, flush and close, and finally closing the descriptor. Warnings also set why, so a
// warning makes the write fail at the checks below.
void WriteTiff(const QString& aFile, const TBitmap& aBitmap, const QByteArray& aIcc, const TResolution& aResolution)
{
    QString why;
    const std::unique_ptr<TIFFOpenOptions, TTiffFree> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepTiffError, &why);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), KeepTiffError, &why);
    TTiffFile file;
    // The descriptor is opened read-write because TiffRead and TiffSeek work on it as well as
    // TiffWrite; the 0666 mode is reduced by the umask.
    file.Fd = ::open(QFile::encodeName(aFile).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file.Fd < 0)
        throw EInOutError(QString::fromLocal8Bit(std::strerror(errno)));
    // This is declared before the TIFF handle, so on any throw TIFFClose runs first and then the
    // descriptor is closed.
    const std::unique_ptr<int, TTiffFree> closer(&file.Fd);
    std::unique_ptr<TIFF, TTiffFree> tiff(TIFFClientOpenExt(QFile::encodeName(aFile).constData(), "w", &file, TiffRead,
                                                            TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                                            TiffUnmap, options.get()));
    // The system's reason first: libtiff's text only says where it gave up.
    const auto reason = [&](const char* aFallback) {
        return EInOutError(!file.Why.isEmpty() ? file.Why : !why.isEmpty() ? why : QString::fromLatin1(aFallback));
    };
    if (!tiff)
        throw reason("the file cannot be created");
    // The fourth sample is written only when some pixel is not fully opaque.
    const bool alpha = !Opaque(aBitmap);
    const uint16_t samples = alpha ? 4 : 3;
    const auto width = static_cast<uint32_t>(aBitmap.Width());
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(aBitmap.Height()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Passing 0 lets libtiff choose how many rows go in each strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    if (alpha) {
        // The fourth sample is marked as unassociated alpha.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (aResolution.Valid()) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(aResolution.X));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(aResolution.Y));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, static_cast<uint16_t>(aResolution.Unit));
    }
    if (!aIcc.isEmpty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(aIcc.size()), aIcc.constData());
    // There is one output row per scanline; for example, width 1000 with alpha needs 4000 bytes.
    std::vector<uint8_t> row(static_cast<size_t>(width) * samples);
    for (int32_t y = 0; y < aBitmap.Height(); ++y) {
        const uint8_t* src = aBitmap.ScanLine(y);
        uint8_t* dst = row.data();
        // Source bytes 0..3 are B, G, R, A, so bytes 2 and 0 swap places to give RGB order.
        for (uint32_t x = 0; x < width; ++x, src += 4, dst += samples) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (alpha)
                dst[3] = src[3];
        }
        if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0)
            throw reason("a row could not be written");
    }
    // Closing writes the directory: a full disk shows here.
    if (!TIFFWriteDirectory(t) || !why.isEmpty() || !file.Why.isEmpty())
        throw reason("the directory could not be written");
    // The flush happens before the handle is closed, and TIFFClose may still write, which is why
    // both reasons are checked again afterwards.
    TIFFFlush(t);
    tiff.reset();
    if (!why.isEmpty() || !file.Why.isEmpty())
        throw reason("the file could not be completed");
    // A failure from close can still report a write that did not complete.
    if (::close(file.Fd) != 0) {
        // Fd is reset before throwing, so the closer does not close the descriptor a second time.
        file.Fd = -1;
        throw EInOutError(QString::fromLocal8Bit(std::strerror(errno)));
    }
    file.Fd = -1;
}

void WriteWebp(const QString& aFile, const TBitmap& aBitmap, const QByteArray& aIcc, int aQuality)
{
    uint8_t* raw = nullptr;
    // A negative quality selects lossless encoding. The rows are read from ScanLine(0) using Pitch
    // as the step between rows.
    const size_t size = aQuality < 0 ? WebPEncodeLosslessBGRA(aBitmap.ScanLine(0), aBitmap.Width(), aBitmap.Height(),
                                                              aBitmap.Pitch(), &raw)
                                     : WebPEncodeBGRA(aBitmap.ScanLine(0), aBitmap.Width(), aBitmap.Height(),
                                                      aBitmap.Pitch(), static_cast<float>(aQuality), &raw);
    // The buffer is taken over before the check, so it is freed on every path.
    const std::unique_ptr<uint8_t, TWebpFree> encoded(raw);
    if (size == 0 || !raw)
        throw EInOutError(QStringLiteral("the WebP encoder failed (at most 16383 x 16383 pixels)"));
    // Without a profile, the encoder's output is already a complete file.
    if (aIcc.isEmpty()) {
        WriteBytes(aFile, raw, size);
        return;
    }
    const std::unique_ptr<WebPMux, TWebpFree> mux(WebPMuxNew());
    const WebPData image{raw, size};
    const WebPData icc{reinterpret_cast<const uint8_t*>(aIcc.constData()), static_cast<size_t>(aIcc.size())};
    WebPData assembled{};
    // The image is set with copy 0, which borrows raw, so encoded must outlive WebPMuxAssemble.
    // The ICCP chunk is set with copy 1, which copies it.
    if (!mux || WebPMuxSetImage(mux.get(), &image, 0) != WEBP_MUX_OK
        || WebPMuxSetChunk(mux.get(), "ICCP", &icc, 1) != WEBP_MUX_OK
        || WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        throw EInOutError(QStringLiteral("the colour profile could not be added"));
    // The assembled buffer belongs to the caller and is released with WebPFree.
    const std::unique_ptr<uint8_t, TWebpFree> file(const_cast<uint8_t*>(assembled.bytes));
    WriteBytes(aFile, assembled.bytes, assembled.size);
}

void AddPngProfile(const QString& aFile, const QByteArray& aIcc)
{
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(file.errorString());
    // The whole file is read into memory and written back later with the chunk inserted.
    QByteArray png = file.readAll();
    file.close();
    // That is 8 + 8 + 13 + 4 = 33 bytes. IHDR's type sits at offset 12, after the 8-byte signature
    // and the 4-byte length.
    constexpr qsizetype kAfterHeader = 8 + 8 + 13 + 4; // signature, then IHDR's length, type, data and CRC
    if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR")
        throw EInOutError(QStringLiteral("not a PNG file"));

    struct TFree {
        void operator()(libdeflate_compressor* p) const { libdeflate_free_compressor(p); }
    };
    // Level 9 is the strongest compression libdeflate offers.
    const std::unique_ptr<libdeflate_compressor, TFree> deflater(libdeflate_alloc_compressor(9));
    // The bound is the most bytes compression can produce, so the output always fits in the space
    // reserved.
    const size_t room = libdeflate_zlib_compress_bound(deflater.get(), static_cast<size_t>(aIcc.size()));
    QByteArray data = QByteArrayLiteral("ICC profile") + '\0' + '\0'; // name, its zero, method 0 (zlib)
    const qsizetype head = data.size();
    data.resize(head + static_cast<qsizetype>(room));
    const size_t packed = libdeflate_zlib_compress(deflater.get(), aIcc.constData(), static_cast<size_t>(aIcc.size()),
                                                   data.data() + head, room);
    if (packed == 0)
        throw EInOutError(QStringLiteral("the colour profile could not be compressed"));
    // Only the bytes actually produced are kept.
    data.truncate(head + static_cast<qsizetype>(packed));

    QByteArray chunk;
    // PNG stores lengths and CRCs as big-endian values, most significant byte first.
    const auto put32 = [&chunk](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(static_cast<char>(v >> shift));
    };
    put32(static_cast<uint32_t>(data.size()));
    chunk += QByteArrayLiteral("iCCP") + data;
    // The CRC covers the type and the data but not the length, hence the 4-byte offset.
    put32(libdeflate_crc32(0, chunk.constData() + 4, static_cast<size_t>(chunk.size()) - 4));
    // Inserting right after IHDR puts iCCP before PLTE and IDAT.
    png.insert(kAfterHeader, chunk);
    WriteBytes(aFile, reinterpret_cast<const uint8_t*>(png.constData()), static_cast<size_t>(png.size()));
}

void WriteJpeg(const QString& aFile, const TBitmap& aBitmap, int aQuality)
{
    // Encoded in memory (a fraction of the bitmap), then written by a writer that says why it
    // failed: Qt's file device reports a cut-short write as an unknown error.
    QByteArray encoded;
    // The JPEG is encoded into memory first, then written in one piece by WriteBytes.
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    // A negative quality leaves the writer's own default in place.
    if (aQuality >= 0)
        writer.setQuality(aQuality);
    if (!writer.write(aBitmap.AsQImage()))
        throw EInOutError(writer.errorString());
    WriteBytes(aFile, reinterpret_cast<const uint8_t*>(encoded.constData()), static_cast<size_t>(encoded.size()));
}

} // namespace PhotoWriters
