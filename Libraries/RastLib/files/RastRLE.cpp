// Decodes the in-house two-level formats: RLE text and the RLEX / MVI run stream.
#include "RastRLE.h"

#include "CaptionWords.h"
#include "Exceptions.h"
#include "ImageLimits.h"
#include "RastManage.h"
#include "RastTypes.h"
#include "StringManage.h"
#include "SysConvert.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace RastRLE {
namespace {

constexpr TAlphaColor kBlack = 0xFF000000;
constexpr TAlphaColor kWhite = 0xFFFFFFFF;

QString Caption(const QString& aVerb, const QString& aNoun)
{
    return QString::asprintf("%s %s...", qPrintable(aVerb), qPrintable(aNoun));
}

// Empty when a W x H image is one the readers make, otherwise why not.
QString SizeProblem(int64_t aWidth, int64_t aHeight)
{
    if (aWidth > kMaxRowPixels)
        return QStringLiteral("it is %1 pixels wide, above the limit of %2 pixels a row").arg(aWidth).arg(kMaxRowPixels);
    return ImageLimits::Check(aWidth, aHeight);
}

bool Refuse(QString* aWhy, const QString& aText)
{
    if (aWhy)
        *aWhy = aText;
    return false;
}

// 8-bit rows for the palette output, otherwise 32-bit pixels (BGRA unless RGBA is
// there already: both colours read the same in either order).
void PrepareBitmap(TBitmap& aBmp, int32_t aWidth, int32_t aHeight, bool aBmpIn8Bit)
{
    const TPixelFormat current = aBmp.PixelFormat();
    const TPixelFormat wanted = aBmpIn8Bit ? TPixelFormat::A
                                : (current == TPixelFormat::RGBA ? TPixelFormat::RGBA : TPixelFormat::BGRA);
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
        if (!FBmp.Map(TMapAccess::Write, FData))
            throw EInOutError(QStringLiteral("The bitmap cannot be mapped"));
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
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<uint8_t>(p[k]);
    return static_cast<int32_t>(v);
}

// Hands out a device's bytes one at a time, reading a block at a time.
class TByteReader {
public:
    explicit TByteReader(QIODevice& aFile) : FFile(aFile) {}
    // The next byte, or -1 at the end of the file.
    int Next()
    {
        if (FAt == FSize) {
            FSize = FFile.read(FBlock.data(), static_cast<qint64>(FBlock.size()));
            FAt = 0;
            if (FSize < 0)
                throw EInOutError(QStringLiteral("Read error: %1").arg(FFile.errorString()));
            if (FSize == 0)
                return -1;
        }
        return static_cast<uint8_t>(FBlock[static_cast<size_t>(FAt++)]);
    }

private:
    QIODevice& FFile;
    std::array<char, 64 * 1024> FBlock;
    qint64 FAt = 0;
    qint64 FSize = 0;
};

// Header lines are short: what lies beyond this many characters of a line is not kept.
constexpr qsizetype kHeaderLineChars = 4096;

// One text line without its line end ("\n" or "\r\n"), bytes taken as 8-bit characters;
// false at the end of the file.
bool ReadHeaderLine(TByteReader& aReader, QString& aLine)
{
    QByteArray line;
    int c = aReader.Next();
    if (c < 0)
        return false;
    for (; c >= 0 && c != '\n'; c = aReader.Next())
        if (line.size() < kHeaderLineChars)
            line.append(static_cast<char>(c));
    if (line.endsWith('\r'))
        line.chop(1);
    aLine = QString::fromLatin1(line);
    return true;
}

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A number field longer than this is no 32-bit integer (short of absurd padding): only
// its start is kept, for the error message.
constexpr size_t kFieldChars = 256;

QString Latin1(const std::string& aText) { return QString::fromLatin1(aText.data(), qsizetype(aText.size())); }

int32_t FieldToInt(const std::string& aField, bool aCut)
{
    // Plain digits (the usual case) need no text conversion; anything else gets the full rules.
    if (!aCut && !aField.empty() && aField.size() <= 9
        && std::all_of(aField.begin(), aField.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int32_t value = 0;
        for (const char c : aField)
            value = value * 10 + (c - '0');
        return value;
    }
    if (aCut)
        throw EConvertError(QStringLiteral("'%1...' is not a valid integer value").arg(Latin1(aField)));
    return StrToInt(Latin1(aField));
}

// The run lines of one RLE file, field by field as the bytes arrive. Fields are split at
// runs of spaces; a line that starts with a space or whose first field does not start with
// a digit is skipped; the last field is trimmed of blanks. Once a line has three fields its
// row is known, and every complete pair (x, n) after it is painted.
class TRleLineDecoder {
public:
    TRleLineDecoder(TTwoLevelCanvas& aCanvas, int32_t aHeight) : FCanvas(aCanvas), FHeight(aHeight) {}

    // Reads one line; false at the end of the file. aChars receives its length without the line end.
    bool Line(TByteReader& aReader, int64_t& aChars)
    {
        int c = aReader.Next();
        if (c < 0)
            return false;
        FFields = 0;
        FSkip = c == ' ' || !IsDigit(c);
        FField.clear();
        FCut = false;
        int64_t chars = 0;
        int last = -1;
        for (; c >= 0 && c != '\n'; c = aReader.Next()) {
            ++chars;
            last = c;
            if (FSkip)
                continue;
            if (c == ' ') {
                if (!FField.empty() || FCut)
                    EndField();
                continue;
            }
            if (FField.size() < kFieldChars)
                FField.push_back(static_cast<char>(c));
            else
                FCut = true;
        }
        if (last == '\r') {
            --chars;
            if (!FField.empty() && !FCut)
                FField.pop_back();
        }
        aChars = chars;
        if (!FSkip) {
            // The rest of the line is a field when something is left once blanks are trimmed.
            while (!FField.empty() && (FField.back() == '\t' || FField.back() == ' '))
                FField.pop_back();
            FField.erase(0, FField.find_first_not_of(" \t"));
            if (!FField.empty() || FCut)
                EndField();
        }
        return true;
    }

private:
    void EndField()
    {
        const int k = FFields++;
        if (k == 0)
            std::swap(FRow, FField), FRowCut = FCut;
        else if (k % 2 == 1)
            std::swap(FX, FField), FXCut = FCut;
        else {
            if (k == 2) {
                FY = FieldToInt(FRow, FRowCut);
                if (FY < 0 || FY >= FHeight) {
                    FSkip = true;
                    return;
                }
            }
            const int32_t x = FieldToInt(FX, FXCut);
            const int32_t n = FieldToInt(FField, FCut);
            if (n > 0)
                FCanvas.Span(FY, x, n, true);
        }
        FField.clear();
        FCut = false;
    }

    TTwoLevelCanvas& FCanvas;
    const int32_t FHeight;
    int FFields = 0;
    bool FSkip = false;
    std::string FField, FRow, FX;
    bool FCut = false, FRowCut = false, FXCut = false;
    int32_t FY = 0;
};

} // namespace

bool ReadRunStream(QIODevice& aFile, qint64 aFileSize, const TRunStreamLayout& aLayout, TBitmap& aBmp,
                   bool aBmpIn8Bit, const TStepProc& aStep, QString* aWhy)
{
    const QByteArray header = aFile.read(aLayout.HeaderSize);
    if (header.size() != aLayout.HeaderSize) {
        aBmp.SetSize(0, 0);
        return Refuse(aWhy, QStringLiteral("the file is shorter than its %1-byte header").arg(aLayout.HeaderSize));
    }
    const int32_t width = LittleEndian32(header.constData() + aLayout.WidthOffset);
    const int32_t height = LittleEndian32(header.constData() + aLayout.HeightOffset);
    if (width == 0 || height == 0) {
        aBmp.SetSize(0, 0);
        return (width >= 0 && height >= 0)
               || Refuse(aWhy, QStringLiteral("its size %1 x %2 is not a valid image size").arg(width).arg(height));
    }
    QString problem = width < 0 || height < 0 ? ImageLimits::Check(width, height) : SizeProblem(width, height);
    // Each 2-byte run covers at most 32768 pixels: a header the file cannot fill is damage,
    // and refusing it here keeps a few bytes from allocating a large image.
    const int64_t runs = std::max<int64_t>(aFileSize - aLayout.HeaderSize, 0) / 2;
    if (problem.isEmpty() && int64_t(width) * height > runs * 32768)
        problem = QStringLiteral("the file is damaged: its %1 bytes of runs cannot cover %2 x %3 pixels")
                      .arg(runs * 2).arg(width).arg(height);
    if (!problem.isEmpty()) {
        aBmp.SetSize(0, 0);
        return Refuse(aWhy, problem);
    }
    PrepareBitmap(aBmp, width, height, aBmpIn8Bit);
    TTwoLevelCanvas canvas(aBmp, aBmpIn8Bit);
    canvas.Fill(false);

    constexpr qint64 kBlockBytes = 16384;
    const int64_t total = int64_t(width) * height;
    int64_t p = 0;
    char block[kBlockBytes];
    for (int64_t k = 0;; ++k) {
        if (k % 50 == 0 && aStep) {
            const double percent = aFileSize > 0 ? double(kBlockBytes) * double(k) / double(aFileSize) * 100.0 : 0.0;
            aStep(Caption(ActionWords[0], QString::fromLatin1(aLayout.Literal)),
                  static_cast<uint8_t>(std::clamp<long>(std::lrint(percent), 0, 255)));
        }
        const qint64 got = aFile.read(block, kBlockBytes);
        if (got < 0)
            throw EInOutError(QStringLiteral("Read error: %1").arg(aFile.errorString()));
        if (got < 2)
            return true;
        for (qint64 i = 0; i + 1 < got; i += 2) {
            const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(block[i]) | (static_cast<uint8_t>(block[i + 1]) << 8));
            const int64_t c = v < 0 ? -int64_t(v) : int64_t(v);
            if (p + c > total)
                return true;
            canvas.Linear(p, c, v <= 0);
            p += c;
            if (p == total)
                return true;
        }
        if (got < kBlockBytes)
            return true;
    }
}

bool ReadRleText(QIODevice& aFile, qint64 aFileSize, TBitmap& aBmp, bool aBmpIn8Bit, const TStepProc& aStep,
                 QString* aWhy)
{
    // Header scan: "W ..." and "H ..." within the first 100 lines; a later line of the
    // same letter wins while the other is still missing.
    int32_t width = 0, height = 0;
    bool haveWidth = false, haveHeight = false;
    aFile.seek(0);
    {
        TByteReader reader(aFile);
        QString line;
        for (int lines = 0; lines < 100 && !(haveWidth && haveHeight) && ReadHeaderLine(reader, line); ++lines) {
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
    }
    if (width <= 0 || height <= 0)
        return Refuse(aWhy, QStringLiteral("no width and height in its first 100 lines"));
    if (const QString problem = SizeProblem(width, height); !problem.isEmpty())
        return Refuse(aWhy, problem);
    if (aStep)
        aStep(Caption(ActionWords[44], ObjectWords[31]), 50);

    PrepareBitmap(aBmp, width, height, aBmpIn8Bit);
    TTwoLevelCanvas canvas(aBmp, aBmpIn8Bit);
    canvas.Fill(false);

    int64_t characters = 0;
    int64_t lineCount = 0;
    aFile.seek(0);
    TByteReader reader(aFile);
    TRleLineDecoder decoder(canvas, height);
    for (int64_t chars = 0; decoder.Line(reader, chars);) {
        characters += chars;
        ++lineCount;
        if (lineCount % 5000 == 0 && aStep) {
            const double share = aFileSize > 0 ? double(characters) / double(aFileSize) * 100.0 : 0.0;
            aStep(Caption(ActionWords[0], QStringLiteral("RLE")), static_cast<uint8_t>(std::lrint(share) + 1));
        }
    }
    return aBmp.Width() >= 1 && aBmp.Height() >= 1;
}

} // namespace RastRLE
