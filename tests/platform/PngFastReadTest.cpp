// The fast PNG readers (whole file, and by rows) against libspng's path and Qt's codec:
// generated files of every filter, split and chunk layout, damaged files, the fuzz corpus and the real frames.
#include "Bitmap.h"
#include "Exceptions.h"
#include "ImageLimits.h"
#include "PngCodec.h"
#include "PngFastRead.h"
#include "PngRows.h"
#include "PngUnfilter.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// Filter takes this value in place of a single type 0..4.
constexpr int kMixedFilters = 5; // every row its own filter type, in turn

// Appends the value most significant byte first, as PNG stores its lengths, sizes and CRCs.
void PutBig32(TBytes& aOut, uint32_t aValue)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        aOut.push_back(static_cast<uint8_t>(aValue >> shift));
}

// Overwrites four bytes already in place, for patching a header field or a CRC after the file is
// built.
void PutBig32Into(TBytes& aOut, size_t aAt, uint32_t aValue)
{
    for (int i = 0; i < 4; ++i)
        aOut[aAt + i] = static_cast<uint8_t>(aValue >> (24 - 8 * i));
}

// Writes a chunk as length, type, data and CRC. The CRC covers only the type and the data, hence
// the start at typeAt and the length aData.size() + 4.
void PutChunk(TBytes& aOut, const char* aType, const TBytes& aData)
{
    PutBig32(aOut, static_cast<uint32_t>(aData.size()));
    const size_t typeAt = aOut.size();
    aOut.insert(aOut.end(), aType, aType + 4);
    aOut.insert(aOut.end(), aData.begin(), aData.end());
    PutBig32(aOut, static_cast<uint32_t>(libdeflate_crc32(0, aOut.data() + typeAt, aData.size() + 4)));
}

// Picks whichever of left, above and upper-left is nearest to a + b - c, breaking ties in the
// order a, then b, then c. A kernel that breaks ties differently would fail the comparisons below.
uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Samples with flat runs, gradients and noise, so that every Paeth branch and tie occurs.
TBytes Samples(int aWidth, int aHeight, int aChannels, unsigned aSeed)
{
    std::mt19937 random(aSeed);
    TBytes samples(size_t(aWidth) * aHeight * aChannels);
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t pixel = i / aChannels;
        // Each sample is drawn at random from four kinds: noise, a gradient over pixel and
        // channel, a copy of the same channel one pixel to the left (flat runs, 0 in the first
        // pixel), or a value cycling among 255, 254 and 253.
        switch (random() % 4) {
        case 0: samples[i] = static_cast<uint8_t>(random()); break;
        case 1: samples[i] = static_cast<uint8_t>(pixel * 7 + i % aChannels * 40); break;
        case 2: samples[i] = i >= size_t(aChannels) ? samples[i - aChannels] : 0; break;
        default: samples[i] = static_cast<uint8_t>(255 - pixel % 3); break;
        }
    }
    return samples;
}

// Rows filtered as the file stores them: a filter byte, then the filtered samples.
TBytes Filter(const TBytes& aSamples, int aWidth, int aHeight, int aChannels, int aFilter)
{
    const size_t rowBytes = size_t(aWidth) * aChannels;
    TBytes out;
    for (int y = 0; y < aHeight; ++y) {
        // With mixed filters, rows 0 to 4 get types 1, 4, 2, 0, 3 and then repeat, so every five
        // rows use all five types and each type follows a different one.
        const int filter = aFilter == kMixedFilters ? (y * 3 + 1) % 5 : aFilter;
        out.push_back(static_cast<uint8_t>(filter));
        const uint8_t* row = aSamples.data() + y * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            // Left, above and upper-left bytes are the same channel one pixel back. They are 0
            // outside the image, as the first row and the first pixel have no neighbours.
            const int a = i >= size_t(aChannels) ? row[i - aChannels] : 0;
            const int b = y > 0 ? row[i - rowBytes] : 0;
            const int c = y > 0 && i >= size_t(aChannels) ? row[i - rowBytes - aChannels] : 0;
            // Type 3 averages with the sum floored, and any type outside 1..4 predicts 0.
            const int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? Paeth(a, b, c) : 0;
            // The subtraction wraps modulo 256, matching the addition a reader does to undo it.
            out.push_back(static_cast<uint8_t>(row[i] - predictor));
        }
    }
    return out;
}

TBytes Zlib(const TBytes& aData, int aLevel = 6)
{
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(aLevel), libdeflate_free_compressor);
    // The buffer is sized to the worst-case bound, then cut to the bytes actually written.
    TBytes out(libdeflate_zlib_compress_bound(compressor.get(), aData.size()));
    out.resize(libdeflate_zlib_compress(compressor.get(), aData.data(), aData.size(), out.data(), out.size()));
    return out;
}

struct TShape {
    int Width;
    int Height;
    int Channels;
    int Filter;           // 0..4, or kMixedFilters
    size_t IdatBytes = 0; // the zlib stream cut into IDAT chunks this long; 0: one chunk
    bool Ancillary = false; // chunks the reader skips before and after the pixels
};

TBytes Header(const TShape& aShape, uint8_t aInterlace = 0)
{
    TBytes ihdr;
    PutBig32(ihdr, static_cast<uint32_t>(aShape.Width));
    PutBig32(ihdr, static_cast<uint32_t>(aShape.Height));
    // Bit depth 8, colour type 2 (RGB) for three channels and 6 (RGBA) otherwise, then compression
    // and filter method 0 and the interlace flag.
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(aShape.Channels == 3 ? 2 : 6), 0, 0, aInterlace});
    // The PNG signature, then IHDR as the first chunk, as PNG requires.
    TBytes out = {137, 80, 78, 71, 13, 10, 26, 10};
    PutChunk(out, "IHDR", ihdr);
    return out;
}

// A whole file around a zlib stream.
TBytes Assemble(const TShape& aShape, const TBytes& aZlib)
{
    TBytes out = Header(aShape);
    if (aShape.Ancillary) {
        // The lowercase first letter of each type marks the chunk as ancillary. prVt is a private
        // type no reader knows, so these chunks test skipping.
        PutChunk(out, "gAMA", {0, 0, 0xB1, 0x8F});
        PutChunk(out, "pHYs", {0, 0, 0x0E, 0xC4, 0, 0, 0x0E, 0xC4, 1});
        PutChunk(out, "prVt", {1, 2, 3});
        PutChunk(out, "tEXt", {'S', 'o', 'f', 't', 'w', 'a', 'r', 'e', 0, 'p'});
    }
    // Without IdatBytes the whole stream goes into one IDAT chunk. Otherwise the last chunk takes
    // whatever remains, e.g. a 100-byte stream in 40-byte pieces gives chunks of 40, 40 and 20.
    const size_t piece = aShape.IdatBytes ? aShape.IdatBytes : std::max<size_t>(aZlib.size(), 1);
    for (size_t at = 0; at < aZlib.size(); at += piece)
        PutChunk(out, "IDAT", TBytes(aZlib.begin() + at, aZlib.begin() + std::min(aZlib.size(), at + piece)));
    if (aShape.Ancillary) {
        PutChunk(out, "tIME", {0x07, 0xEA, 12, 14, 2, 30, 0});
        // A zero-length chunk after the pixels, so the reader must handle a chunk with no data.
        PutChunk(out, "prVt", {});
    }
    PutChunk(out, "IEND", {});
    return out;
}

TBytes MakePng(const TShape& aShape, unsigned aSeed = 1)
{
    const TBytes samples = Samples(aShape.Width, aShape.Height, aShape.Channels, aSeed);
    return Assemble(aShape, Zlib(Filter(samples, aShape.Width, aShape.Height, aShape.Channels, aShape.Filter)));
}

QByteArray AsQByteArray(const TBytes& aBytes)
{
    return QByteArray(reinterpret_cast<const char*>(aBytes.data()), static_cast<qsizetype>(aBytes.size()));
}

// What one reader made of the bytes: taken or not, the pixels, or the error text.
struct TOutcome {
    bool Taken = false;
    QByteArray Pixels;
    QString Error;
    // The defaulted comparison compares all three fields, so two readers match only when they
    // agree on taking the file, on every pixel and on the error text.
    bool operator==(const TOutcome&) const = default;
};

using TReadProc = std::function<bool(QIODevice&, TBitmap&)>;

TOutcome Outcome(const TReadProc& aRead, const QByteArray& aBytes)
{
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    TOutcome outcome;
    TBitmap bmp;
    try {
        // Only EInOutError becomes an outcome, with Taken left false and its message kept. Any
        // other exception escapes and fails the test.
        outcome.Taken = aRead(buffer, bmp);
    } catch (const EInOutError& e) {
        outcome.Error = QString::fromUtf8(e.what());
        return outcome;
    }
    // Pixels are collected only when the reader took the file, as Width * 4 bytes per scan line.
    if (outcome.Taken)
        for (int y = 0; y < bmp.Height(); ++y)
            outcome.Pixels.append(reinterpret_cast<const char*>(bmp.ScanLine(y)), qsizetype(bmp.Width()) * 4);
    return outcome;
}

const TReadProc kFast = [](QIODevice& aFile, TBitmap& aBmp) { return PngFastRead::Read(aFile, aBmp); };
const TReadProc kLibspng = [](QIODevice& aFile, TBitmap& aBmp) { return PngCodec::ReadWithLibspng(aFile, aBmp); };
// PngCodec::Read, the entry the tests expect to end exactly as libspng alone does.
const TReadProc kBoth = [](QIODevice& aFile, TBitmap& aBmp) { return PngCodec::Read(aFile, aBmp); };

QByteArray QtPixels(const QByteArray& aBytes)
{
    // The image is converted to Format_ARGB32, so its scan lines compare with the readers'
    // four-byte pixels. A file Qt cannot read gives an empty array.
    QImage image = QImage::fromData(aBytes, "png").convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels;
    for (int y = 0; y < image.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return pixels;
}

} // namespace

// Every kernel set undoes every filter exactly as the byte-by-byte reference, for widths
// around the vector steps, RGB and RGBA, from the first row and from a row above.
TEST(PngUnfilter, EveryKernelSetMatchesTheReference)
{
    // The byte-by-byte Scalar kernels are the reference, and every other set from 1 upwards is
    // checked against it.
    const PngUnfilter::TKernels reference = PngUnfilter::Scalar();
    ASSERT_GE(PngUnfilter::KernelCount(), 1);
    std::mt19937 random(7);
    for (int set = 1; set < PngUnfilter::KernelCount(); ++set) {
        const PngUnfilter::TKernels kernels = PngUnfilter::Kernels(set);
        for (int channels : {3, 4})
            for (uint32_t width : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 17u, 64u}) {
                // The raw row has 16 spare bytes past its samples, and the previous row is in the
                // output's four-byte pixel layout, as the kernels read it.
                TBytes raw(size_t(width) * channels + 16), above(size_t(width) * 4);
                // Few distinct values, so that Paeth's ties and both wrap-arounds occur.
                for (uint8_t& b : raw)
                    b = static_cast<uint8_t>(random() % 3 ? random() % 4 * 70 : 0);
                for (uint8_t& b : above)
                    b = static_cast<uint8_t>(random() % 4 * 70 + random() % 2);
                // A zero row stands in for the row above the first row, so each filter is tried
                // both from the top of the image and below a real row.
                const TBytes zeros(above.size());
                for (const TBytes* prev : std::initializer_list<const TBytes*>{&zeros, &above})
                    for (unsigned filter = 0; filter <= 4; ++filter) {
                        SCOPED_TRACE(testing::Message() << kernels.Name << " channels " << channels << " width "
                                                        << width << " filter " << filter);
                        TBytes expected(above.size()), got(above.size());
                        (channels == 3 ? reference.Rgb : reference.Rgba)(filter, raw.data(), prev->data(),
                                                                           expected.data(), width);
                        (channels == 3 ? kernels.Rgb : kernels.Rgba)(filter, raw.data(), prev->data(), got.data(),
                                                                     width);
                        EXPECT_EQ(got, expected);
                    }
                // Four Paeth rows at once, rows apart in both buffers, against four single rows.
                const size_t stride = size_t(width) * channels + 5, pitch = size_t(width) * 4 + 8;
                TBytes rawRows(4 * stride + 16), expected(4 * pitch), got(4 * pitch);
                for (uint8_t& b : rawRows)
                    b = static_cast<uint8_t>(random() % 3 ? random() % 4 * 70 : 0);
                const auto rows = [&](const PngUnfilter::TKernels& k) { return channels == 3 ? k.RgbPaethRows : k.RgbaPaethRows; };
                // The four-row kernels take the row above the first row explicitly. Here that row
                // is the same above buffer as in the single-row checks.
                rows(reference)(rawRows.data(), stride, above.data(), expected.data(), ptrdiff_t(pitch), width);
                rows(kernels)(rawRows.data(), stride, above.data(), got.data(), ptrdiff_t(pitch), width);
                for (size_t k = 0; k < 4; ++k) {
                    SCOPED_TRACE(testing::Message() << kernels.Name << " four Paeth rows, channels " << channels
                                                    << " width " << width << " row " << k);
                    // Only the width * 4 pixel bytes of each output row are compared; the gap
                    // bytes after them are not.
                    EXPECT_TRUE(std::equal(got.begin() + long(k * pitch), got.begin() + long(k * pitch + width * 4),
                                           expected.begin() + long(k * pitch)));
                }
            }
    }
}

// Generated files of every filter, width and chunk layout: the fast reader takes them and
// gives libspng's pixels, which are Qt's.
TEST(PngFastRead, TakesPlainFramesAsLibspngAndQtDecodeThem)
{
    std::vector<TShape> shapes;
    for (int channels : {3, 4})
        for (int width : {1, 2, 3, 5, 17, 64})
            for (int filter = 0; filter <= kMixedFilters; ++filter)
                shapes.push_back({width, width == 64 ? 9 : 5, channels, filter});
    // IDAT chunks of a single byte, so every byte of the zlib stream sits at a chunk boundary.
    shapes.push_back({17, 11, 3, kMixedFilters, 1});
    shapes.push_back({17, 11, 4, kMixedFilters, 1, true});
    // Paeth rows split into 7-byte IDAT chunks, with ancillary chunks before and after the pixels.
    shapes.push_back({64, 33, 3, 4, 7, true});
    shapes.push_back({5, 3, 4, 3, 0, true});
    for (const TShape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.Width << "x" << shape.Height << " channels " << shape.Channels
                                        << " filter " << shape.Filter << " idat " << shape.IdatBytes);
        // The seed mixes width and filter, so each shape gets different samples.
        const QByteArray png = AsQByteArray(MakePng(shape, unsigned(shape.Width * 31 + shape.Filter)));
        const TOutcome fast = Outcome(kFast, png);
        ASSERT_TRUE(fast.Taken);
        // Comparing whole outcomes also requires an empty error text from libspng.
        EXPECT_EQ(fast, Outcome(kLibspng, png));
        EXPECT_EQ(fast.Pixels, QtPixels(png));
    }
}

namespace {

struct TCase {
    const char* Name;
    TBytes Bytes;
};

// 17x9 RGB with all filter types and 40-byte IDAT chunks, so the stream spans several chunks and
// damage can hit the first, a middle or the last.
constexpr TShape kDamagedShape{17, 9, 3, kMixedFilters, 40};

// Damage of every kind to one small file, after the file intact.
std::vector<TCase> DamagedCases()
{
    const TShape shape = kDamagedShape;
    const TBytes samples = Samples(shape.Width, shape.Height, shape.Channels, 3);
    const TBytes filtered = Filter(samples, shape.Width, shape.Height, shape.Channels, shape.Filter);
    const TBytes zlib = Zlib(filtered);
    const TBytes good = Assemble(shape, zlib);
    // With no ancillary chunks, the first chunk after the signature and IHDR (8 + 25 = 33 bytes)
    // is the first IDAT.
    const size_t firstIdat = Header(shape).size();

    std::vector<TCase> cases{{"intact", good}};
    const auto flipped = [&](size_t aAt) {
        TBytes bytes = good;
        bytes[aAt] ^= 0x21;
        return bytes;
    };
    // The 8 skips the chunk's length and type, so this flips byte 20 of the first IDAT's data
    // while its stored CRC stays unchanged.
    cases.push_back({"CRC error in IDAT", flipped(firstIdat + 8 + 20)});
    // The data intact, only the stored CRC wrong: of the first IDAT chunk, of the last.
    cases.push_back({"stored CRC of the first IDAT wrong", flipped(firstIdat + 8 + shape.IdatBytes)});
    // The last 12 bytes are IEND, so the 4 bytes before them are the stored CRC of the last IDAT.
    cases.push_back({"stored CRC of the last IDAT wrong", flipped(good.size() - 12 - 4)});
    // IHDR's data spans bytes 16 to 28, so byte 30 lies inside its stored CRC.
    cases.push_back({"CRC error in IHDR", flipped(30)});
    // Byte 20 is the most significant byte of the height, so the height becomes 0x21000009.
    cases.push_back({"height far above the limit", flipped(20)});
    cases.push_back({"cut inside IDAT", TBytes(good.begin(), good.begin() + long(good.size() / 2))});
    cases.push_back({"cut before IEND", TBytes(good.begin(), good.end() - 12)});
    cases.push_back({"cut inside IEND", TBytes(good.begin(), good.end() - 3)});
    {
        TBytes stream = zlib;
        stream[stream.size() / 2] ^= 0x55;
        cases.push_back({"bad deflate data", Assemble(shape, stream)});
        stream = zlib;
        // The last byte of a zlib stream is the low byte of its Adler-32.
        stream.back() ^= 1;
        cases.push_back({"bad Adler-32", Assemble(shape, stream)});
        stream = zlib;
        stream[0] = 0x88; // 64 KiB window, which zlib refuses
        // The second byte is chosen so that both bytes read as a big-endian number are divisible
        // by 31, as zlib's header check requires. For example, 0x8800 = 34816 leaves 3, so FLG is
        // 28 and 34844 = 31 × 1124.
        stream[1] = static_cast<uint8_t>(31 - (0x88 << 8) % 31);
        cases.push_back({"window too large", Assemble(shape, stream)});
    }
    // The stream decodes to 5 bytes fewer than the 9 filtered rows need.
    cases.push_back({"too few bytes", Assemble(shape, Zlib(TBytes(filtered.begin(), filtered.end() - 5)))});
    {
        TBytes more = filtered;
        // 300 more bytes than the image holds, all inside one valid stream.
        more.insert(more.end(), 300, 0);
        cases.push_back({"too many bytes", Assemble(shape, Zlib(more))});
        TBytes trailing = zlib;
        // Three bytes follow the stream's end inside the IDAT data, while the stream itself stays
        // intact.
        trailing.insert(trailing.end(), {1, 2, 3});
        cases.push_back({"bytes after the stream", Assemble(shape, trailing)});
    }
    {
        TBytes bytes = good;
        // The top byte of the first IDAT's big-endian length, making it at least 0x7F000000.
        bytes[firstIdat] = 0x7F; // the first IDAT's length runs past the end
        cases.push_back({"length past the end", bytes});
        TBytes filters = filtered;
        // Each filtered row is Width * 3 + 1 bytes (52 here), so index 208 is the filter byte of
        // row 4.
        filters[(shape.Width * 3 + 1) * 4] = 5;
        cases.push_back({"filter type 5", Assemble(shape, Zlib(filters))});
    }
    // Builds a file with the whole stream in one IDAT and one extra chunk, before or after it.
    // Most of these cases rely on the chunk being placed at firstIdat.
    const auto withChunk = [&](const char* aType, const TBytes& aData, bool aAfterPixels) {
        TBytes bytes = Header(shape);
        if (!aAfterPixels)
            PutChunk(bytes, aType, aData);
        PutChunk(bytes, "IDAT", zlib);
        if (aAfterPixels)
            PutChunk(bytes, aType, aData);
        PutChunk(bytes, "IEND", {});
        return bytes;
    };
    cases.push_back({"transparency chunk", withChunk("tRNS", {0, 1, 0, 2, 0, 3}, false)});
    cases.push_back({"palette", withChunk("PLTE", {1, 2, 3, 4, 5, 6}, false)});
    cases.push_back({"unknown critical chunk", withChunk("CRIT", {1}, false)});
    // Two IDAT chunks each carry the whole stream, so a second copy of it follows the first
    // stream's end.
    cases.push_back({"IDAT after other chunks", withChunk("IDAT", zlib, true)});
    cases.push_back({"text", withChunk("tEXt", {'a', 0, 'b'}, true)});
    cases.push_back({"text before the pixels", withChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x', 'y'}, false)});
    cases.push_back({"text without a keyword end", withChunk("tEXt", {'a', 'b'}, false)});
    cases.push_back({"text with an empty keyword", withChunk("tEXt", {0, 'b'}, false)});
    cases.push_back({"text with a bad keyword", withChunk("tEXt", {' ', 'a', 0, 'b'}, false)});
    cases.push_back({"text keyword too long", withChunk("tEXt", TBytes(100, 'k'), false)});
    cases.push_back({"empty text", withChunk("tEXt", {}, false)});
    cases.push_back({"text with control bytes", withChunk("tEXt", {'a', 0, 1, 2, 0, 3}, false)});
    cases.push_back({"bad gamma", withChunk("gAMA", {0, 0, 0, 0}, false)});
    {
        TBytes bytes = withChunk("prVt", {1, 2}, false);
        // prVt's two data bytes sit at +8 and +9 past the chunk's start, so +10 is the first byte
        // of its stored CRC.
        bytes[firstIdat + 10] ^= 1; // its CRC no longer matches
        cases.push_back({"ancillary CRC error", bytes});
    }
    cases.push_back({"no IEND", TBytes(good.begin(), good.end() - 12)});
    {
        TBytes bytes = good;
        bytes.insert(bytes.end(), {9, 9, 9});
        cases.push_back({"bytes after IEND", bytes});
        TShape interlaced = shape;
        // Interlace method 1 is declared, while the data stays the plain non-interlaced stream.
        TBytes header = Header(interlaced, 1);
        bytes = header;
        PutChunk(bytes, "IDAT", zlib);
        PutChunk(bytes, "IEND", {});
        cases.push_back({"interlaced", bytes});
    }
    return cases;
}

} // namespace

// Damage of every kind: the fast reader declines whatever libspng declines, and the whole
// reader's outcome (taken, pixels, error text) is what libspng alone gives.
TEST(PngFastRead, DamagedFilesEndAsLibspngEndsThem)
{
    const TShape shape = kDamagedShape;
    const std::vector<TCase> cases = DamagedCases();
    const TBytes& good = cases.front().Bytes;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = AsQByteArray(c.Bytes);
        const TOutcome fast = Outcome(kFast, bytes);
        const TOutcome spng = Outcome(kLibspng, bytes);
        // The fast reader may decline a file that libspng takes, leaving it to libspng. When the
        // fast reader does take a file, it must give exactly libspng's outcome.
        if (fast.Taken) {
            EXPECT_EQ(fast, spng);
        }
        EXPECT_EQ(Outcome(kBoth, bytes), spng);
    }

    {
        // Rows of 4 GiB: libspng declines them before the size check; so must the fast reader.
        TBytes bytes = good;
        // Width 0x60000000 at offset 16 makes each RGB row over 4 GiB. Offset 29 then receives a
        // CRC recomputed over IHDR's type and data (17 bytes from offset 12), so the file is
        // declined for its size and not for a CRC.
        PutBig32Into(bytes, 16, 0x60000000);
        PutBig32Into(bytes, 29, static_cast<uint32_t>(libdeflate_crc32(0, bytes.data() + 12, 17)));
        EXPECT_EQ(Outcome(kBoth, AsQByteArray(bytes)), Outcome(kLibspng, AsQByteArray(bytes)));
    }
    // The limit is set one pixel below the file's 17 × 9 = 153 pixels. The setting persists beyond
    // this call, so it is reset to 0 right after the one read that needs it.
    ImageLimits::SetMaxPixels(shape.Width * shape.Height - 1);
    const TOutcome tooLarge = Outcome(kBoth, AsQByteArray(good));
    ImageLimits::SetMaxPixels(0);
    EXPECT_TRUE(tooLarge.Error.contains(QLatin1String("above the limit"))) << tooLarge.Error.toStdString();
}

namespace {

// What the reader by rows makes of the bytes, in bands of 1 to 5 rows into rows wider than
// the pixels: taken (opened, and every band given) and the pixels. With aRestart, half the
// rows are read first and the reader starts over.
TOutcome Streamed(const QByteArray& aBytes, bool aRestart = false)
{
    // PngRows::Open takes a file name, so the bytes go to a file in a folder removed when the
    // function returns.
    QTemporaryDir dir;
    const QString name = dir.path() + "/frame.png";
    QFile file(name);
    // A file that cannot be written gives the default outcome, not taken.
    if (!file.open(QIODevice::WriteOnly) || file.write(aBytes) != aBytes.size())
        return {};
    file.close();
    TOutcome outcome;
    const std::unique_ptr<TRowDecoder> rows = PngRows::Open(name);
    if (!rows)
        return outcome;
    // The pitch is 12 bytes wider than the pixels, so each band's rows lie apart in memory.
    const int32_t width = rows->Width(), height = rows->Height(), pitch = width * 4 + 12;
    std::vector<uint8_t> band(size_t(pitch) * 5);
    // Pass 0 runs only with aRestart and reads the first half of the rows. Pass 1 reads every row,
    // after Restart when aRestart is set.
    for (int pass = aRestart ? 0 : 1; pass < 2; ++pass) {
        if (pass == 1 && aRestart && !rows->Restart())
            return {};
        // Only the last pass's rows are kept, so a restart is checked against a full read from row
        // 0.
        outcome.Pixels.clear();
        const int32_t end = pass == 0 ? height / 2 : height;
        // Band sizes cycle through 1 to 5 rows, clipped at the end. Both y and k advance only
        // after the whole band has been read.
        for (int32_t y = 0, k = 0; y < end; y += std::min(end - y, k % 5 + 1), ++k) {
            const int32_t count = std::min(end - y, k % 5 + 1);
            if (!rows->ReadRows(y, y + count, band.data(), pitch))
                return {};
            for (int32_t r = 0; r < count; ++r)
                outcome.Pixels.append(reinterpret_cast<const char*>(band.data() + size_t(r) * pitch), qsizetype(width) * 4);
        }
    }
    // Taken is set only once every band of every pass has been read.
    outcome.Taken = true;
    return outcome;
}

} // namespace

// tests/data/fuzz/png through the whole reader and through libspng alone: the same outcome;
// the reader by rows takes what the fast reader takes and gives the same pixels.
TEST(PngFastRead, FuzzCorpusEndsAsLibspngEndsIt)
{
    const QDir dir(TestDataDir() + QStringLiteral("/fuzz/png"));
    const QStringList names = dir.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    // The corpus files are expected to be read under this limit of 65536 pixels. It is reset to 0
    // after the loop.
    ImageLimits::SetMaxPixels(int64_t(1) << 16); // the fuzzer's limit
    int taken = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const TOutcome spng = Outcome(kLibspng, bytes);
        EXPECT_EQ(Outcome(kBoth, bytes), spng);
        const TOutcome fast = Outcome(kFast, bytes);
        const TOutcome streamed = Streamed(bytes);
        EXPECT_EQ(streamed.Taken, fast.Taken);
        EXPECT_EQ(streamed.Pixels, fast.Pixels);
        taken += fast.Taken;
    }
    ImageLimits::SetMaxPixels(0);
    // At least one corpus file has to reach the fast path, so the pixel comparisons above are not
    // all between empty outcomes.
    EXPECT_GT(taken, 0);
}

TEST(PngFastRead, RealFramesDecodeAsLibspngDecodesThem)
{
    const QString data = SharedDataDir();
    // Without the shared data folder, the test is skipped rather than failed.
    if (data.isEmpty())
        GTEST_SKIP() << "no real frames beside the project";
    const QStringList names = QDir(data + QStringLiteral("/highway")).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(data + QStringLiteral("/highway/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const TOutcome fast = Outcome(kFast, bytes);
        // Real frames must go the fast way; a frame left to libspng fails here.
        ASSERT_TRUE(fast.Taken);
        EXPECT_EQ(fast, Outcome(kLibspng, bytes));
    }
}


// The reader by rows takes exactly the files the fast reader takes, and gives their pixels;
// what it cannot see at opening (bad deflate data, a wrong check value) fails a band.
TEST(PngRows, GiveTheFastReadersPixelsAndDeclineWhatItDeclines)
{
    std::vector<TCase> cases;
    // The last: one IDAT chunk larger than the reader's input and chunk-check buffers.
    for (const TShape& shape : {TShape{17, 11, 3, kMixedFilters, 1}, TShape{64, 33, 3, 4, 7, true},
                                TShape{64, 9, 4, 4}, TShape{5, 3, 4, 3, 0, true}, TShape{1, 13, 3, 2},
                                TShape{700, 300, 4, kMixedFilters}})
        cases.push_back({"plain", MakePng(shape, unsigned(shape.Width * 31 + shape.Filter))});
    // The damaged files are added too, so the reader by rows must decline them exactly where the
    // fast reader does.
    for (TCase& c : DamagedCases())
        cases.push_back(std::move(c));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = AsQByteArray(c.Bytes);
        const TOutcome fast = Outcome(kFast, bytes);
        const TOutcome streamed = Streamed(bytes);
        EXPECT_EQ(streamed.Taken, fast.Taken);
        EXPECT_EQ(streamed.Pixels, fast.Pixels);
        if (fast.Taken) {
            // Reading half the rows and restarting must still give the full image.
            EXPECT_EQ(Streamed(bytes, true).Pixels, fast.Pixels);
        }
    }
    // One pixel below 153 makes Open decline the intact file, so the reader by rows also applies
    // the size limit.
    ImageLimits::SetMaxPixels(kDamagedShape.Width * kDamagedShape.Height - 1);
    EXPECT_FALSE(Streamed(AsQByteArray(DamagedCases().front().Bytes)).Taken);
    ImageLimits::SetMaxPixels(0);
}
