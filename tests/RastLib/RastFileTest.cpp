/*
 * Tests loading and saving raster files through RastFileManager. LoadRasterFile picks a reader by
 * extension, whatever its case: RLE text, the RLEX and MVI run streams, or a Qt codec.
 * SaveRasterFile picks the written format the same way. Helpers build run-stream files, where a
 * filler header carries a little-endian width and height at fixed offsets and is followed by int16
 * runs, and render 32-bit bitmaps as B/W text. The fixture writes files into a temporary directory
 * and records each progress callback as caption, percent and elapsed flag. TearDown clears the
 * callback, because the recorder captures `this`.
 */
#include "RastFileManage.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Rows as text, "B" black, "W" white, "?" anything else; rows joined by "/".
std::string Picture(const TBitmap& aBmp)
{
    // Each pixel is read as 4 bytes, so only 32-bit bitmaps render correctly. A 2×2 chequer gives
    // "BW/WB".
    std::string out;
    for (int32_t y = 0; y < aBmp.Height(); ++y) {
        if (y)
            out += '/';
        for (int32_t x = 0; x < aBmp.Width(); ++x) {
            uint32_t v;
            // memcpy reads the pixel without an unaligned or type-punned uint32_t access.
            std::memcpy(&v, aBmp.ScanLine(y) + 4 * x, 4);
            out += v == 0xFF000000u ? 'B' : v == 0xFFFFFFFFu ? 'W' : '?';
        }
    }
    return out;
}

QByteArray RunStream(int aHeaderSize, int aWidthAt, int aHeightAt, int32_t aWidth, int32_t aHeight,
                     const std::vector<int16_t>& aRuns)
{
    // The header is filled with 0x5A, so only the width and height fields hold set values.
    QByteArray data(aHeaderSize, '\x5A');
    // Width and height are written as 32-bit little-endian values at the given offsets, which must
    // lie inside aHeaderSize.
    qToLittleEndian(aWidth, data.data() + aWidthAt);
    qToLittleEndian(aHeight, data.data() + aHeightAt);
    for (const int16_t v : aRuns) {
        char le[2];
        qToLittleEndian(v, le);
        data.append(le, 2);
    }
    return data;
}
// RLEX: a 34-byte header with width at offset 22 and height at 26. MVI: a 32-byte header with
// width at 12 and height at 16.
QByteArray Rlex(int32_t w, int32_t h, const std::vector<int16_t>& runs) { return RunStream(34, 22, 26, w, h, runs); }
QByteArray Mvi(int32_t w, int32_t h, const std::vector<int16_t>& runs) { return RunStream(32, 12, 16, w, h, runs); }

struct TProgressCall {
    QString Caption;
    int Percent;
    bool HasElapsed;
    bool operator==(const TProgressCall&) const = default;
};
// Lets gtest print a mismatched call readably.
void PrintTo(const TProgressCall& c, std::ostream* os) { *os << '(' << c.Caption.toStdString() << ", " << c.Percent << ')'; }

class RastFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    void TearDown() override { RastFileManager->SetOnRunningProgress({}); }

    QString Write(const QString& aName, const QByteArray& aData)
    {
        const QString path = FTemp.path() + "/" + aName;
        // Creates the parent folders so that names containing subfolders can be written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The QFile closes when it goes out of scope at return, so the data is flushed before the
        // loader opens the path.
        f.write(aData);
        return path;
    }
    // Loads through the dispatcher into a bitmap that starts non-empty.
    bool Load(const QString& aName, const QByteArray& aData, TBitmap& aBmp)
    {
        // Pre-sizing to 7×3 makes a loader that fails without clearing the bitmap visible as a
        // non-empty picture.
        aBmp.SetSize(7, 3);
        return RastFileManager->LoadRasterFile(Write(aName, aData), &aBmp, true);
    }
    void Record()
    {
        RastFileManager->SetOnRunningProgress([this](const QString& c, uint8_t p, uint32_t* e) {
            FCalls.push_back({c, p, e != nullptr});
        });
    }

    QTemporaryDir FTemp;
    std::vector<TProgressCall> FCalls;
};

} // namespace

TEST_F(RastFiles, RleExampleAndLineRules)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool result;
        const char* picture;
    };
    // Each data line is a row index followed by (start, length) pairs that paint white on black.
    // In the example, row 0 pair (1, 2) paints x = 1..2 ("BWWB"), and row 1 pairs (0, 1) and (3,
    // 1) paint x = 0 and 3 ("WBBW").
    const Case cases[] = {
        {"example", "W 4\nH 2\n0 1 2\n1 0 1 3 1\n", true, "BWWB/WBBW"},
        {"crlf and word headers", "Width 4\r\nh: 2\r\n1 0 1 3 1\r\n0 1 2\r\n", true, "BWWB/WBBW"},
        {"header after other lines", "note\nH 1\n\nW 3\n0 0 1\n", true, "WBB"},
        {"later line of a letter wins", "W 9\nW 2\nH 1\n0 1 1\n", true, "BW"},
        {"row outside, sign, two fields, trailing field",
         "W 5\nH 3\n3 0 10\n-1 0 3\n2 3\n2 3 4 9\n 1 0 5\n", true, "BBBBB/BBBBB/BBBWW"},
        {"runs clipped to the row, n <= 0 sets nothing", "W 4\nH 1\n0 -2 3 3 100 1 0 2 -5\n", true, "WBBW"},
        {"runs add up", "W 3\nH 1\n0 0 1\n0 2 1\n", true, "WBW"},
        {"no height", "W 3\n0 0 1\n", false, ""},
        {"zero width", "W 0\nH 3\n", false, ""},
        {"no space after the letter", "W4\nH 2\n", false, ""},
        {"beyond a row's limit", "W 5000001\nH 1\n", false, ""},
        {"beyond the pixel limit", "W 5000000\nH 100\n", false, ""},
    };
    for (const Case& c : cases) {
        TBitmap bmp;
        EXPECT_EQ(Load("scan.RLE", c.text, bmp), c.result) << c.name;
        // A failed load leaves the pre-sized 7×3 bitmap empty, so its picture is "".
        EXPECT_EQ(Picture(bmp), c.picture) << c.name;
    }
}

TEST_F(RastFiles, RleHeaderMustBeWithinTheFirst100Lines)
{
    QByteArray text = "W 2\n";
    for (int k = 0; k < 99; ++k)
        text += "comment\n";
    TBitmap bmp;
    EXPECT_FALSE(Load("late.rle", text + "H 1\n0 0 1\n", bmp)); // the height is line 101
    EXPECT_TRUE(bmp.IsEmpty());
    text.chop(8);
    EXPECT_TRUE(Load("in-time.rle", text + "H 1\n0 0 1\n", bmp)); // line 100
    EXPECT_EQ(Picture(bmp), "WB");
}

TEST_F(RastFiles, RleNumberThatIsNoIntegerRaisesAfterTheEndCall)
{
    TBitmap bmp;
    // A non-integer value raises EConvertError instead of returning false.
    EXPECT_THROW(Load("a.rle", "W 12.5\nH 2\n", bmp), EConvertError);
    Record();
    // Row 0 is painted before "12a" on row 1 raises. The end call (empty caption, 0) still
    // precedes the exception.
    EXPECT_THROW(Load("b.rle", "W 3\nH 2\n0 0 1\n1 12a 1\n", bmp), EConvertError);
    EXPECT_EQ(Picture(bmp), "WBB/BBB"); // runs decoded so far stay
    ASSERT_EQ(FCalls.size(), 2u);
    EXPECT_EQ(FCalls[0], (TProgressCall{"Allocate Memory...", 50, false}));
    EXPECT_EQ(FCalls[1], (TProgressCall{"", 0, false}));
}

TEST_F(RastFiles, RlexExampleAndRunRules)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool result;
        const char* picture;
    };
    // A positive run moves over that many pixels and leaves them black. A negative run paints |n|
    // pixels white, counted along the rows: in the example, 2 black, 3 white and 1 black give
    // "BBW/WWB".
    const Case cases[] = {
        {"example, last run ends on the last pixel", Rlex(3, 2, {2, -3, 1}), true, "BBW/WWB"},
        {"zero runs change nothing", Rlex(3, 1, {0, -1, 0, 0, 2}), true, "WBB"},
        {"a run passing the last pixel is not painted", Rlex(2, 2, {-1, -4, -1}), true, "WB/BB"},
        {"file ends before the pixels do", Rlex(2, 2, {-3}), true, "WW/WB"},
        {"-32768 covers 32768 pixels", Rlex(32768, 1, {-32768}), true, nullptr},
        {"odd trailing byte ignored", Rlex(2, 1, {-1}) + "\x01", true, "WB"},
        {"zero width: empty and true", Rlex(0, 5, {1}), true, ""},
        {"zero height: empty and true", Rlex(5, 0, {1}), true, ""},
        {"negative width", Rlex(-3, 2, {1}), false, ""},
        {"negative height", Rlex(3, -2, {1}), false, ""},
        {"pixel count overflows 32 bits", Rlex(65536, 65536, {1}), false, ""},
        {"width above a row's limit", Rlex(5000001, 1, {1}), false, ""},
        {"shorter than the header", QByteArray(33, '\0'), false, ""},
        {"empty file", QByteArray(), false, ""},
    };
    for (const Case& c : cases) {
        TBitmap bmp;
        EXPECT_EQ(Load("scan.rlex", c.data, bmp), c.result) << c.name;
        // A null picture marks the 32,768-wide case, where only the width is checked instead of a
        // 32,768-character picture.
        if (c.picture)
            EXPECT_EQ(Picture(bmp), c.picture) << c.name;
        else
            EXPECT_EQ(bmp.Width(), 32768) << c.name;
    }
}

TEST_F(RastFiles, MviExamplesAndDispatch)
{
    TBitmap bmp;
    // The upper-case extension still dispatches to the MVI reader: −1 paints one white pixel and 3
    // leaves three black.
    EXPECT_TRUE(Load("SCAN.MVI", Mvi(2, 2, {-1, 3}), bmp));
    EXPECT_EQ(Picture(bmp), "WB/BB");
    // 4 covers all four pixels, and the extra run of 1 past the end changes nothing.
    EXPECT_TRUE(Load("b.mvi", Mvi(2, 2, {4, 1}), bmp));
    EXPECT_EQ(Picture(bmp), "BB/BB");
    EXPECT_FALSE(Load("short.mvi", QByteArray(20, '\0'), bmp));
    EXPECT_TRUE(bmp.IsEmpty());
}

TEST_F(RastFiles, RunStreamProgressProtocol)
{
    Record();
    TBitmap bmp;
    // 409,610 runs: 8192 × 50 zeros, 10 more, and a last −1 that paints the single pixel white.
    std::vector<int16_t> runs(8192 * 50 + 10, 0);
    runs.back() = -1;
    const QByteArray data = Rlex(1, 1, runs);
    EXPECT_TRUE(Load("p.rlex", data, bmp));
    EXPECT_EQ(Picture(bmp), "W");
    // The expected second report covers 8192 × 50 runs = 819,200 bytes of the 819,254-byte file
    // (34-byte header plus 2 × 409,610): 99.993 %, which lrint rounds to 100.
    const int second = static_cast<int>(std::lrint(16384.0 * 50 / data.size() * 100));
    const std::vector<TProgressCall> expected{{"Allocate Memory...", 50, false},
                                              {"Open RLEX...", 0, false},
                                              {"Open RLEX...", second, false},
                                              {"", 0, false}};
    EXPECT_EQ(FCalls, expected);

    FCalls.clear();
    EXPECT_FALSE(Load("short.mvi", "abc", bmp));
    // "abc" is shorter than the header, so only the allocate call and the end call happen, with no
    // "Open" report.
    EXPECT_EQ(FCalls, (std::vector<TProgressCall>{{"Allocate Memory...", 50, false}, {"", 0, false}}));
}

TEST_F(RastFiles, EightBitOutputUsesTheEightBitRows)
{
    TBitmap bmp;
    // With the third argument true, RLEX and RLE output is 8-bit A. The MVI call passes false and
    // gets 32-bit rows that Picture can read.
    ASSERT_TRUE(RastFileManager->LoadRleFile_RLEX(Write("e.rlex", Rlex(3, 1, {-1, 2})), &bmp, true, true));
    EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::A);
    EXPECT_EQ(bmp.Width(), 3);
    ASSERT_TRUE(RastFileManager->LoadRleFile(Write("e.rle", "W 2\nH 1\n0 0 1\n"), &bmp, true, true));
    EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::A);
    ASSERT_TRUE(RastFileManager->LoadMviFile(Write("e.mvi", Mvi(2, 1, {-2})), &bmp, false, true));
    EXPECT_EQ(Picture(bmp), "WW");
}

TEST_F(RastFiles, DispatchByExtension)
{
    TBitmap source(3, 2);
    source.Clear(0xFF336699);
    ASSERT_TRUE(RastFileManager->SaveRasterFile(FTemp.path() + "/photo.png", &source));
    Record();
    // Loading a PNG, whatever the extension's case, makes no progress call. The JPEG load below
    // reports "Open Image..." at 50 and then the end call.
    for (const char* name : {"photo.PNG", "photo.Png", "photo.png"}) {
        QFile::copy(FTemp.path() + "/photo.png", FTemp.path() + "/copy-" + name);
        TBitmap bmp;
        EXPECT_TRUE(RastFileManager->LoadRasterFile(FTemp.path() + "/copy-" + name, &bmp, true)) << name;
        EXPECT_EQ(bmp.Width(), 3);
    }
    EXPECT_TRUE(FCalls.empty());

    ASSERT_TRUE(RastFileManager->SaveRasterFile(FTemp.path() + "/photo.jpg", &source));
    TBitmap bmp;
    EXPECT_TRUE(RastFileManager->LoadRasterFile(FTemp.path() + "/photo.jpg", &bmp, true));
    EXPECT_EQ(FCalls, (std::vector<TProgressCall>{{"Open Image...", 50, false}, {"", 0, false}}));

    // Unreadable by the codec: the error reaches the caller after the end call.
    FCalls.clear();
    // A file with no extension that is not an image throws EInOutError, after the same two
    // progress calls.
    EXPECT_THROW(RastFileManager->LoadRasterFile(Write("noextension", "not an image"), &bmp, true), EInOutError);
    EXPECT_EQ(FCalls.size(), 2u);

    // Missing file: false and the bitmap exactly as it was.
    bmp.SetSize(5, 4);
    EXPECT_FALSE(RastFileManager->LoadRasterFile(FTemp.path() + "/missing.png", &bmp, true));
    EXPECT_EQ(bmp.Width(), 5);
    // A null bitmap is refused as well.
    EXPECT_FALSE(RastFileManager->LoadRasterFile(FTemp.path() + "/photo.png", nullptr, true));

    // RLEB is recognised and refused; RLE starts empty even without aFreeBmpDataFirst.
    EXPECT_FALSE(RastFileManager->LoadRasterFile(Write("x.rleb", "anything"), &bmp, true));
    EXPECT_TRUE(bmp.IsEmpty());
    bmp.SetSize(5, 4);
    // A text with only a width fails and empties the bitmap, even with the third argument false.
    EXPECT_FALSE(RastFileManager->LoadRasterFile(Write("x.rle", "W 3\n"), &bmp, false));
    EXPECT_TRUE(bmp.IsEmpty());
}

TEST_F(RastFiles, SaveByExtension)
{
    TBitmap bmp(4, 2);
    const QString folder = FTemp.path() + "/new/deeper";
    // Saving creates the missing folders new/deeper.
    EXPECT_TRUE(RastFileManager->SaveRasterFile(folder + "/out.JPG", &bmp));
    EXPECT_TRUE(QFileInfo::exists(folder + "/out.JPG"));
    EXPECT_TRUE(RastFileManager->SaveRasterFile(folder + "/pic.PNG", &bmp));
    EXPECT_TRUE(QFileInfo::exists(folder + "/pic.PNG"));

    Record();
    EXPECT_TRUE(RastFileManager->SaveRasterFile(folder + "/bg.Bmp", &bmp));
    EXPECT_TRUE(QFileInfo::exists(folder + "/bg.Bmp"));
    // Saving a BMP reports only the end call.
    EXPECT_EQ(FCalls, (std::vector<TProgressCall>{{"", 0, false}}));
    TBitmap back;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(folder + "/bg.Bmp", &back, true));
    EXPECT_EQ(back.Width(), 4);

    // Every name is written as given, in the format its extension says: on a file system that
    // tells cases apart, NAME.JPG is not NAME.jpg (which stays as it was).
    QFile other(folder + "/keep.jpg");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not to be overwritten");
    other.close();
    const std::pair<const char*, const char*> named[] = {
        {"keep.JPG", "jpeg"}, {"t.TIF", "tiff"},   {"t.tiff", "tiff"}, {"w.WebP", "webp"},
        {"a.jpeg", "jpeg"},   {"a.JPEG", "jpeg"}, {"a.jpe", "jpeg"},  {"a.jfif", "jpeg"},
    };
    for (const auto& [name, format] : named) {
        const QString file = folder + "/" + name;
        EXPECT_TRUE(RastFileManager->SaveRasterFile(file, &bmp)) << name;
        // The format is read from the file's content, so this checks the written bytes rather than
        // the name.
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(format)) << name;
    }
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "not to be overwritten");

    // These extensions are refused, and no file is left behind.
    for (const char* name : {"a.gif", "a.mvi", "a.rlex", "noext"}) {
        EXPECT_FALSE(RastFileManager->SaveRasterFile(folder + "/" + name, &bmp)) << name;
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + name)) << name;
    }
    EXPECT_FALSE(RastFileManager->SaveRasterFile(folder + "/a.bmp", nullptr));
}

// 24-bit and 8-bit bitmaps are widened to 32 bits on the way out, in every format.
TEST_F(RastFiles, NarrowBitmapsAreSavedByExtension)
{
    for (const TPixelFormat format : {TPixelFormat::BGR, TPixelFormat::A}) {
        TBitmap narrow(5, 3, format);
        const int bytes = BitmapStorageBytes(format);
        for (int32_t y = 0; y < narrow.Height(); ++y)
            for (int32_t x = 0; x < narrow.Width() * bytes; ++x)
                narrow.ScanLine(y)[x] = static_cast<uint8_t>(40 * y + 7 * x);
        // The reload must equal the ARGB32 conversion exactly, so only lossless formats are
        // compared. JPEG is only checked to save.
        const QImage expected = narrow.AsQImage().convertToFormat(QImage::Format_ARGB32);
        for (const char* name : {"n.png", "n.bmp", "n.tif", "n.webp"}) {
            // The byte count in the name keeps the 3-byte and 1-byte files apart.
            const QString file = FTemp.path() + "/" + QString::number(bytes) + name;
            ASSERT_TRUE(RastFileManager->SaveRasterFile(file, &narrow)) << name;
            TBitmap back;
            ASSERT_TRUE(RastFileManager->LoadRasterFile(file, &back, true)) << name;
            EXPECT_EQ(back.AsQImage(), expected) << bytes << " bytes, " << name;
        }
        EXPECT_TRUE(RastFileManager->SaveRasterFile(FTemp.path() + "/n.jpg", &narrow));
    }
}

TEST_F(RastFiles, TinyFilesClaimingHugeImagesAreRefusedBeforeAllocating)
{
    struct Case {
        const char* name;
        QByteArray data;
        const char* why;
    };
    // 16384 × 16384 = 268,435,456 pixels is over the limit. Two runs can cover at most 2 × 32,768
    // = 65,536 pixels, fewer than 300 × 300 = 90,000.
    const Case cases[] = {
        {"huge.rle", "W 16384\nH 16384\n", "it is 16384 x 16384, above the limit of"},
        {"huge.rlex", Rlex(16384, 16384, {}), "it is 16384 x 16384, above the limit of"},
        {"huge.mvi", Mvi(16384, 16384, {}), "it is 16384 x 16384, above the limit of"},
        // Within the limit, but two runs can cover at most 65536 pixels.
        {"short.rlex", Rlex(300, 300, {-5, 5}), "damaged: its 4 bytes of runs cannot cover 300 x 300 pixels"},
        {"short.mvi", Mvi(1000, 1, {}), "damaged: its 0 bytes of runs cannot cover 1000 x 1 pixels"},
        {"cut.rlex", QByteArray(20, '\0'), "shorter than its 34-byte header"},
    };
    for (const Case& c : cases) {
        TBitmap bmp;
        EXPECT_FALSE(Load(c.name, c.data, bmp)) << c.name;
        EXPECT_TRUE(bmp.IsEmpty()) << c.name;
        // LastLoadError is static, and after each refusal it must contain the reason shown.
        EXPECT_TRUE(TRastFileManager::LastLoadError().contains(c.why)) << c.name << ": "
                                                                       << qPrintable(TRastFileManager::LastLoadError());
    }
    // A run stream that could cover its pixels is read as before.
    TBitmap bmp;
    // Four runs can cover 131,072 ≥ 90,000 pixels, so the load goes ahead and clears the last
    // error.
    EXPECT_TRUE(Load("ok.rlex", Rlex(300, 300, {-5, 5, 1, 1}), bmp));
    EXPECT_TRUE(TRastFileManager::LastLoadError().isEmpty());
}

TEST_F(RastFiles, RleLongLinesAreReadWithoutHoldingThem)
{
    // One line of 100,000 pairs (about 1.2 MB): every other pixel of a row set.
    constexpr int kPairs = 100000;
    // Width 200,000 and height 2. Row 1's line gives pairs (2k, 1) that paint every even x white,
    // and the line ends in spaces, a tab and CR.
    QByteArray text = "W 200000\nH 2\n1";
    for (int k = 0; k < kPairs; ++k)
        text += ' ' + QByteArray::number(2 * k) + " 1";
    // Row 0's line "0 0 1 5" paints only x = 0.
    text += " \t\r\n0 0 1 5\t\r\n";
    TBitmap bmp;
    ASSERT_TRUE(Load("long.rle", text, bmp));
    const std::string picture = Picture(bmp);
    const std::string row0 = picture.substr(0, 200000);
    // Rows are joined by '/', so row 1 starts at index 200,001.
    const std::string row1 = picture.substr(200001);
    EXPECT_EQ(row0, "W" + std::string(199999, 'B')); // the trailing "5" has no partner
    for (int x : {0, 2, 199998})
        EXPECT_EQ(row1[size_t(x)], 'W') << x;
    for (int x : {1, 3, 199999})
        EXPECT_EQ(row1[size_t(x)], 'B') << x;

    // A field cut in the middle of the line still raises, naming it.
    EXPECT_THROW(Load("bad.rle", "W 4\nH 1\n0 1\t 2\n", bmp), EConvertError);
    // A 5000-digit field also raises EConvertError.
    EXPECT_THROW(Load("long-field.rle", "W 4\nH 1\n0 1 " + QByteArray(5000, '7') + "\n", bmp), EConvertError);
}
