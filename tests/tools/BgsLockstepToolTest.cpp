// PNG and JPEG frames streamed from their files while the background is built, beside the
// frames that must be decoded whole: the same background as decoding every frame whole, and
// damaged files ending as they end when decoded whole.
#include "ToolRun.h"
#include "BGSReference.h"
#include "PhotoFixtures.h"
#include "RastFileManage.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Enough budget for the frames, small enough that PNG files are streamed too.
const QStringList kStreamEverything{"--engine", "memory", "--memory", "64K"};

class BgsLockstepTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    QString Path(const QString& aName) const { return FTemp.path() + "/" + aName; }

    // Frame aIndex of a scene with noise and a moving block, square so that a turned photo keeps its size.
    static QImage Frame(int aIndex)
    {
        const std::vector<TBitmap> noise = RandomFrames(1, kSide, kSide, TPixelFormat::BGRA, unsigned(aIndex + 1));
        QImage image(kSide, kSide, QImage::Format_ARGB32);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const uint8_t* n = noise[0].ScanLine(y) + 4 * x;
                const bool block = x / 8 == aIndex % 5 && y > 10 && y < 30;
                image.setPixel(x, y, block ? qRgb(200, 40, 40) : qRgba(x * 5 + n[0] % 16, y * 4 + n[1] % 16, 90 + n[2] % 32, 255));
            }
        return image;
    }

    void Write(const QString& aName, const QImage& aImage, bool aProgressive = false)
    {
        QImageWriter writer(Path(aName));
        writer.setQuality(90);
        writer.setProgressiveScanWrite(aProgressive);
        ASSERT_TRUE(writer.write(aImage)) << qPrintable(writer.errorString());
    }

    // Every frame decoded whole, as pelundo-bgs decodes one that cannot be streamed.
    std::vector<TBitmap> LoadedWhole(const QStringList& aNames)
    {
        std::vector<TBitmap> frames;
        for (const QString& name : aNames) {
            TBitmap bmp;
            EXPECT_TRUE(RastFileManager->LoadRasterFile(Path(name), &bmp, true)) << qPrintable(name);
            frames.push_back(std::move(bmp));
        }
        return frames;
    }

    static TBitmap MedianOf(const std::vector<TBitmap>& aFrames)
    {
        std::vector<const TBitmap*> pointers;
        for (const TBitmap& f : aFrames)
            pointers.push_back(&f);
        return ReferenceMedian(pointers);
    }

    TBitmap Background(const QString& aName)
    {
        TBitmap bmp;
        EXPECT_TRUE(RastFileManager->LoadRasterFile(Path(aName), &bmp, true));
        return bmp;
    }

    static constexpr int kSide = 40;
    QTemporaryDir FTemp;
};

} // namespace

TEST_F(BgsLockstepTool, StreamedAndWholeFramesTogetherGiveTheWholeFramesMedian)
{
    // Streamed: 8-bit RGB and RGBA PNG, baseline JPEG. Decoded whole: 16-bit PNG, progressive
    // JPEG, a turned JPEG, a JPEG of another colour profile than the first frame's.
    ASSERT_TRUE(QDir().mkpath(Path("mix")));
    QStringList names;
    const auto add = [&](const char* aKind) {
        names << QStringLiteral("mix/%1-%2").arg(names.size(), 2, 10, QChar('0')).arg(QLatin1String(aKind));
        return names.back();
    };
    for (int at = 0; at < 14; at += 7) {
        Write(add("rgb.png"), Frame(at).convertToFormat(QImage::Format_RGB888));
        QImage rgba = Frame(at + 1);
        rgba.setPixel(3, 3, qRgba(10, 20, 30, 128));
        Write(add("rgba.png"), rgba);
        Write(add("baseline.jpg"), Frame(at + 2));
        Write(add("wide.png"), Frame(at + 3).convertToFormat(QImage::Format_RGBA64));
        Write(add("progressive.jpg"), Frame(at + 4), true);
        Write(add("turned.jpg"), Frame(at + 5));
        PhotoFixtures::SetOrientation(Path(names.back()), 3);
        QImage other = Frame(at + 6);
        other.setColorSpace(QColorSpace::fromIccProfile(PhotoFixtures::WideGamutProfile()));
        Write(add("profile.jpg"), other);
    }
    // The counting engine decodes every frame whole (and brings the last into the first's profile).
    TRun run = RunTool({"--engine", "bounded", "-o", Path("whole.bmp"), Path("mix")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    run = RunTool(kStreamEverything + QStringList{"-o", Path("mix.bmp"), Path("mix")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains(QRegularExpression("in memory, 14 frames \\(([1-6]) kept compact\\)"))) << qPrintable(run.Out);
    EXPECT_EQ(DifferingBytes(Background("mix.bmp"), Background("whole.bmp")), 0);
}

// Damage seen only while streaming (valid chunks around bad deflate data, an end marker in
// the middle of a scan): the file is decoded whole, and the build starts over with it read
// whole or, when it cannot be, stops naming it (or leaves it out, keeping going).
TEST_F(BgsLockstepTool, FilesDamagedInTheMiddleEndAsWhenDecodedWhole)
{
    ASSERT_TRUE(QDir().mkpath(Path("bad")));
    QStringList good;
    for (int i = 0; i < 6; ++i) {
        good << QStringLiteral("bad/%1.%2").arg(i).arg(i % 2 ? "jpg" : "png");
        Write(good.back(), Frame(i));
    }
    QFile png(Path("bad/0.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    QByteArray bytes = png.readAll();
    png.close();
    // The first IDAT's data scrambled in its middle, its CRC made right again.
    const int idat = int(bytes.indexOf("IDAT"));
    ASSERT_GT(idat, 0);
    const uint32_t length = qFromBigEndian<uint32_t>(bytes.constData() + idat - 4);
    for (uint32_t k = length / 2; k < length / 2 + 40; ++k)
        bytes[idat + 4 + int(k)] = char(bytes[idat + 4 + int(k)] ^ 0x5A);
    qToBigEndian<uint32_t>(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + idat), length + 4)),
                           bytes.data() + idat + 4 + length);
    {
        QFile out(Path("bad/6.png"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QFile jpg(Path("bad/1.jpg"));
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    bytes = jpg.readAll();
    bytes[bytes.size() / 2] = char(0xFF);
    bytes[bytes.size() / 2 + 1] = char(0xD9);
    {
        QFile out(Path("bad/7.jpg"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Decoded whole, the PNG cannot be read; the JPEG can (its decoder only warns).
    TBitmap whole;
    EXPECT_THROW(RastFileManager->LoadRasterFile(Path("bad/6.png"), &whole, true), std::exception);
    QStringList used = good;
    used << "bad/7.jpg";

    TRun run = RunTool(kStreamEverything + QStringList{"-o", Path("bad.bmp"), Path("bad")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains("cannot read " + Path("bad/6.png"))) << qPrintable(run.Err);
    EXPECT_FALSE(run.Err.contains("no usable frames")) << qPrintable(run.Err); // there were, till that one
    EXPECT_FALSE(QFile::exists(Path("bad.bmp")));

    run = RunTool(kStreamEverything + QStringList{"--keep-going", "-o", Path("bad.bmp"), Path("bad")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains("cannot read " + Path("bad/6.png"))) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains("median of 7 frames (1 skipped")) << qPrintable(run.Out);
    EXPECT_EQ(DifferingBytes(Background("bad.bmp"), MedianOf(LoadedWhole(used))), 0);
}

// Past half the process's open-file limit, frames are decoded whole as before.
TEST_F(BgsLockstepTool, FilesPastTheOpenFileLimitAreDecodedWhole)
{
    ASSERT_TRUE(QDir().mkpath(Path("many")));
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        names << QStringLiteral("many/%1.jpg").arg(i, 2, 10, QChar('0'));
        Write(names.back(), Frame(i));
    }
    const TRun run = RunProgram("/bin/sh", {"-c", QStringLiteral("ulimit -n 64 && exec \"$0\" \"$@\""), PELUNDO_BGS_PROGRAM,
                                            "-o", Path("many.bmp"), Path("many")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QRegularExpressionMatch kept = QRegularExpression("\\((\\d+) kept compact\\)").match(run.Out);
    ASSERT_TRUE(kept.hasMatch()) << qPrintable(run.Out);
    EXPECT_LE(kept.captured(1).toInt(), 32);
    EXPECT_EQ(DifferingBytes(Background("many.bmp"), MedianOf(LoadedWhole(names))), 0);
}
