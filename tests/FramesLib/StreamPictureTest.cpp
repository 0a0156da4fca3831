// A streamed frame read out of its bands' order: the whole frame first (a window showing it),
// then the build's bands from the top, each time the file's own pixels.
#include "BgsFileSource.h"
#include "RastFileManage.h"
#include "RowDecoder.h"
#include "StreamPicture.h"
#include "VideoTestSupport.h"

#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StreamPictureTest, TheWholeFrameShownFirstLeavesTheBandsFromTheTopReadable)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("frame.jpg");
    QImage image(48, 37, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 6, (x * y) % 256));
    ASSERT_TRUE(QImageWriter(file).write(image));
    TBitmap whole;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(file, &whole, true));

    std::unique_ptr<TRowDecoder> rows = RowDecoders::Open(file);
    ASSERT_TRUE(rows);
    int wholeReads = 0;
    TStreamPicture picture(
        file, std::move(rows), [&] { ++wholeReads; return TBgsFileSource::DecodeImage(file); }, false);
    TBitmap shown(48, 37), built(48, 37);
    ASSERT_TRUE(picture.ExpandRows(0, 37, shown.ScanLine(0), shown.Pitch()));
    for (int32_t top = 0; top < 37; top += 8)
        ASSERT_TRUE(picture.ExpandRows(top, std::min(37, top + 8), built.ScanLine(top), built.Pitch())) << top;
    EXPECT_TRUE(picture.Sequential());
    EXPECT_EQ(wholeReads, 0); // streamed both times, not read whole
    EXPECT_TRUE(SameBytes(shown, whole));
    EXPECT_TRUE(SameBytes(built, whole));
}
