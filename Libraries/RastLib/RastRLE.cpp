/*
 * Reads two kinds of two-level run-length images into a TBitmap, which holds either 8-bit palette
 * indices or 32-bit pixels. One is a binary stream of signed 16-bit runs after a fixed header. The
 * other is text, with W and H header lines followed by rows of "y x n x n ...". Both readers check
 * the size, prepare the bitmap, map it through TTwoLevelCanvas, clear it to black and then paint
 * runs. The canvas clips every write to the image, and progress goes through aStep.
 */
#include "RastRLE.h"

#include "CaptionWords.h"
#include "Exceptions.h"
#include "RastManage.h"
#include "RastTypes.h"
#include "StringManage.h"
#include "SysConvert.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace RastRLE {
namespace {

constexpr TAlphaColor kBlack = 0xFF000000;
constexpr TAlphaColor kWhite = 0xFFFFFFFF;

QString Caption(const QString& aVerb, const QString& aNoun)
{
    return QString::asprintf("%s %s...", qPrintable(aVerb), qPrintable(aNoun));
}

// True when a W x H image is one the readers make.
bool AcceptableSize(int64_t aWidth, int64_t aHeight, int64_t aMaxPixels)
{
    // The product is taken in 64 bits, so 100000 x 100000 gives 1e10 to compare with aMaxPixels
    // instead of overflowing.
    return aWidth > 0 && aHeight > 0 && aWidth <= kMaxRowPixels && aWidth * aHeight <= aMaxPixels;
}

// 8-bit rows for the palette output, otherwise 32-bit pixels (BGRA unless RGBA is
// there already: both colours read the same in either order).
void PrepareBitmap(TBitmap& aBmp, int32_t aWidth, int32_t aHeight, bool aBmpIn8Bit)
{
    const TPixelFormat current = aBmp.PixelFormat();
    const TPixelFormat wanted = aBmpIn8Bit ? TPixelFormat::A
                                : (current == TPixelFormat::RGBA ? TPixelFormat::RGBA : TPixelFormat::BGRA);
    // The format is changed only on an emptied bitmap; the final size is set in either case.
    if (current != wanted) {
        aBmp.SetSize(0, 0);
        aBmp.SetPixelFormat(wanted);
    }
    aBmp.SetSize(aWidth, aHeight);
}

// The mapped rows of a two-level image; every write is clipped to the image.
class TTwoLevelCanvas {
public:
    TTwoLevelCanvas(TBitmap& aBmp, bool aBmpIn8Bit) : FBmp(aBmp), FIn8Bit(aBmpIn8Bit)
    {
        // The mapping lasts as long as the canvas and is released by its destructor, so all
        // painting must happen within the canvas's scope.
        if (!FBmp.Map(TMapAccess::Write, FData))
            throw EInOutError(QStringLiteral("The bitmap cannot be mapped"));
        // These palette indices are looked up once and used only for 8-bit output.
        FBlack8 = RastManager->Get8bitColorIndex(&FBmp, kBlack);
        FWhite8 = RastManager->Get8bitColorIndex(&FBmp, kWhite);
    }
    ~TTwoLevelCanvas() { FBmp.Unmap(FData); }
    TTwoLevelCanvas(const TTwoLevelCanvas&) = delete;
    TTwoLevelCanvas& operator=(const TTwoLevelCanvas&) = delete;

    void Fill(bool aWhite)
    {
        for (int32_t y = 0; y < FData.Height; ++y)
            Span(y, 0, FData.Width, aWhite);
    }

    // Pixels x .. x + n - 1 of row y, clipped to the row.
    void Span(int32_t y, int64_t x, int64_t n, bool aWhite)
    {
        // For example, x -3 and n 5 in a row 10 wide give from 0 and to 2, so only two pixels are
        // painted.
        const int64_t from = std::max<int64_t>(x, 0);
        const int64_t to = std::min<int64_t>(x + n, FData.Width);
        if (y < 0 || y >= FData.Height || from >= to)
            return;
        uint8_t* row = FData.Data + static_cast<ptrdiff_t>(y) * FData.Pitch;
        if (FIn8Bit) {
            std::memset(row + from, aWhite ? FWhite8 : FBlack8, static_cast<size_t>(to - from));
            return;
        }
        const uint32_t value = aWhite ? kWhite : kBlack; // BGRA bytes of the colour
        uint32_t* pixel = reinterpret_cast<uint32_t*>(row) + from;
        std::fill(pixel, pixel + (to - from), value);
    }

    // Pixels p .. p + c - 1 in row-major order; a run continues on the next row.
    void Linear(int64_t p, int64_t c, bool aWhite)
    {
        while (c > 0) {
            // For example, in a row 10 wide, p 8 and c 5 paint x 8..9 of row 0 and then x 0..2 of
            // row 1.
            const int32_t y = static_cast<int32_t>(p / FData.Width);
            const int64_t x = p % FData.Width;
            const int64_t n = std::min<int64_t>(c, FData.Width - x);
            Span(y, x, n, aWhite);
            p += n;
            c -= n;
        }
    }

private:
    TBitmap& FBmp;
    TBitmapData FData;
    bool FIn8Bit;
    uint8_t FBlack8 = 0;
    uint8_t FWhite8 = 0;
};

int32_t LittleEndian32(const char* p)
{
    uint32_t v = 0;
    // The bytes are taken from p[3] down to p[0], so p[0] ends in the low byte: 01 02 00 00 gives
    // 513.
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<uint8_t>(p[k]);
    return static_cast<int32_t>(v);
}

// One text line without its line end ("\n" or "\r\n"), bytes taken as 8-bit characters.
QString ReadTextLine(QIODevice& aFile)
{
    // readLine keeps the line end, so "\n" and then "\r" are cut off.
    QByteArray line = aFile.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLatin1(line);
}

inline bool StartsWithDigit(const QString& s) { return !s.isEmpty() && s[0] >= u'0' && s[0] <= u'9'; }

} // namespace

bool ReadRunStream(QIODevice& aFile, qint64 aFileSize, const TRunStreamLayout& aLayout, TBitmap& aBmp,
                   bool aBmpIn8Bit, const TStepProc& aStep, int64_t aMaxPixels)
{
    const QByteArray header = aFile.read(aLayout.HeaderSize);
    // A short header makes both dimensions -1, which the size check below rejects.
    const int32_t width = header.size() == aLayout.HeaderSize ? LittleEndian32(header.constData() + aLayout.WidthOffset) : -1;
    const int32_t height = header.size() == aLayout.HeaderSize ? LittleEndian32(header.constData() + aLayout.HeightOffset) : -1;
    // A zero dimension yields an empty bitmap, and this counts as success unless the header was
    // short or negative.
    if (width == 0 || height == 0) {
        aBmp.SetSize(0, 0);
        return width >= 0 && height >= 0;
    }
    if (!AcceptableSize(width, height, aMaxPixels)) {
        aBmp.SetSize(0, 0);
        return false;
    }
    PrepareBitmap(aBmp, width, height, aBmpIn8Bit);
    TTwoLevelCanvas canvas(aBmp, aBmpIn8Bit);
    // The image starts all black, so positive runs only move the position forward.
    canvas.Fill(false);

    constexpr qint64 kBlockBytes = 16384;
    const int64_t total = int64_t(width) * height;
    int64_t p = 0;
    char block[kBlockBytes];
    for (int64_t k = 0;; ++k) {
        // Progress is reported every 50 blocks as blocks read over file size, clamped to a byte.
        if (k % 50 == 0 && aStep) {
            const double percent = aFileSize > 0 ? double(kBlockBytes) * double(k) / double(aFileSize) * 100.0 : 0.0;
            aStep(Caption(ActionWords[0], QString::fromLatin1(aLayout.Literal)),
                  static_cast<uint8_t>(std::clamp<long>(std::lrint(percent), 0, 255)));
        }
        const qint64 got = aFile.read(block, kBlockBytes);
        if (got < 0)
            throw EInOutError(QStringLiteral("Read error: %1").arg(aFile.errorString()));
        // When fewer than 2 bytes remain, no run is left to decode, so the stream ends.
        if (got < 2)
            return true;
        for (qint64 i = 0; i + 1 < got; i += 2) {
            // Each run is a little-endian int16 whose size is its length: 0A 00 is 10 black
            // pixels, F6 FF is 10 white ones, and 0 paints nothing.
            const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(block[i]) | (static_cast<uint8_t>(block[i + 1]) << 8));
            const int64_t c = v < 0 ? -int64_t(v) : int64_t(v);
            // A run that would pass the last pixel ends reading, and whatever was painted so far
            // is kept.
            if (p + c > total)
                return true;
            canvas.Linear(p, c, v <= 0);
            p += c;
            if (p == total)
                return true;
        }
        // A short block means the end of the device, and the loop stops there.
        if (got < kBlockBytes)
            return true;
    }
}

bool ReadRleText(QIODevice& aFile, qint64 aFileSize, TBitmap& aBmp, bool aBmpIn8Bit, const TStepProc& aStep,
                 int64_t aMaxPixels)
{
    // Header scan: "W ..." and "H ..." within the first 100 lines; a later line of the
    // same letter wins while the other is still missing.
    int32_t width = 0, height = 0;
    bool haveWidth = false, haveHeight = false;
    // Both passes start from the device's beginning, whatever its position was on entry.
    aFile.seek(0);
    for (int lines = 0; !aFile.atEnd() && lines < 100 && !(haveWidth && haveHeight); ++lines) {
        const QString line = ReadTextLine(aFile);
        if (line.isEmpty())
            continue;
        const QChar letter = line[0].toUpper();
        if (letter != u'W' && letter != u'H')
            continue;
        const qsizetype space = line.indexOf(u' ');
        if (space < 0)
            continue;
        int32_t cursor = static_cast<int32_t>(space) + 2;
        QString token;
        if (!StringManager->GetNextNumber(line, cursor, token, false, true))
            continue;
        (letter == u'W' ? width : height) = StrToInt(token);
        (letter == u'W' ? haveWidth : haveHeight) = true;
    }
    // The header scan must have found both dimensions as positive values within the accepted size.
    if (width <= 0 || height <= 0 || !AcceptableSize(width, height, aMaxPixels))
        return false;
    if (aStep)
        aStep(Caption(ActionWords[44], ObjectWords[31]), 50);

    PrepareBitmap(aBmp, width, height, aBmpIn8Bit);
    TTwoLevelCanvas canvas(aBmp, aBmpIn8Bit);
    canvas.Fill(false);

    int64_t characters = 0;
    int64_t lineCount = 0;
    QStringList fields;
    // The second pass rereads every line, header lines included; they are skipped unless their
    // first field begins with a digit.
    aFile.seek(0);
    while (!aFile.atEnd()) {
        const QString line = ReadTextLine(aFile);
        characters += line.size();
        ++lineCount;
        if (lineCount % 5000 == 0 && aStep) {
            const double share = aFileSize > 0 ? double(characters) / double(aFileSize) * 100.0 : 0.0;
            aStep(Caption(ActionWords[0], QStringLiteral("RLE")), static_cast<uint8_t>(std::lrint(share) + 1));
        }
        StringManager->DivideString01(QStringLiteral(" "), line, &fields);
        // A row needs its y and at least one x and length pair.
        if (fields.size() < 3 || !StartsWithDigit(fields[0]))
            continue;
        const int32_t y = StrToInt(fields[0]);
        if (y < 0 || y >= height)
            continue;
        // Pairs are read after y and a trailing odd field is ignored: "3 10 5 20 2" paints row 3
        // white at x 10..14 and x 20..21.
        for (qsizetype k = 0; k < (fields.size() - 1) / 2; ++k) {
            const int32_t x = StrToInt(fields[1 + 2 * k]);
            const int32_t n = StrToInt(fields[2 + 2 * k]);
            // Non-positive lengths are skipped, and Span clips x and n to the row.
            if (n > 0)
                canvas.Span(y, x, n, true);
        }
    }
    return aBmp.Width() >= 1 && aBmp.Height() >= 1;
}

} // namespace RastRLE
