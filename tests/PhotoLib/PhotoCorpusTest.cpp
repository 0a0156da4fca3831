// Replays the photo fuzzing corpus (tests/data/fuzz/photo) with the fuzzer's size limit: the
// scanner gives an orientation of 1..8 for any bytes, and the HEIF reader decodes within the
// limit or refuses with our error naming the file.
#include "Bitmap.h"
#include "Exceptions.h"
#include "ImageLimits.h"
#include "PhotoHeif.h"
#include "PhotoScan.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(PhotoCorpus, EveryFileIsHandled)
{
    ImageLimits::SetMaxPixels(int64_t(1) << 16);
    struct TRestore {
        ~TRestore() { ImageLimits::SetMaxPixels(0); }
    } restore;
    const QDir dir(TestDataDir() + "/fuzz/photo");
    int files = 0, decoded = 0;
    for (const QString& name : dir.entryList(QDir::Files)) {
        ++files;
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TPhotoMeta meta;
        PhotoScan::Read(file, meta);
        EXPECT_TRUE(meta.Orientation >= 1 && meta.Orientation <= 8) << qPrintable(name);
        TBitmap bmp;
        try {
            PhotoHeif::Read(dir.filePath(name), bmp);
            EXPECT_FALSE(bmp.IsEmpty()) << qPrintable(name);
            ++decoded;
        } catch (const EInOutError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(name)) << e.what();
        }
    }
    EXPECT_GE(files, 5);
    EXPECT_GE(decoded, 3) << "the seeds of each kind decode";
}
