// Replays the video fuzzing corpus (tests/data/fuzz/video) through the reader with the fuzzer's
// settings: every file is read, or refused with a reason.
#include "ImageLimits.h"
#include "TestSupport.h"
#include "VideoTestSupport.h"

#include <QDir>
#include <QFile>

TEST(VideoCorpus, EveryFileIsReadOrRefusedWithAReason)
{
    const QDir dir(TestDataDir() + QStringLiteral("/fuzz/video"));
    // The pixel limit is process-wide, so it is saved here and put back after the loop. Lowering
    // it to 1 << 16 = 65536 pixels makes large frames be refused rather than decoded.
    const int64_t before = ImageLimits::MaxPixels();
    ImageLimits::SetMaxPixels(int64_t(1) << 16);
    int files = 0;
    int read = 0;
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ++files;
        // Each file is opened three ways, all on one thread: whole, three frames from 0.1 s, and
        // every second frame from 0.7 s.
        for (const TVideoOptions& options : {TVideoOptions{.Threads = 1}, TVideoOptions{.Frames = 3, .Start = 0.1, .Threads = 1},
                                             TVideoOptions{.Step = 2, .Start = 0.7, .Threads = 1}}) {
            TVideoReader reader;
            if (!reader.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), name, options)) {
                EXPECT_FALSE(reader.ErrorText().isEmpty()) << qPrintable(name);
                continue;
            }
            TBitmap frame;
            // At most 16 frames are read per option set, which bounds the time spent on any one
            // input.
            for (int i = 0; i < 16 && reader.Read(frame); ++i) {
                EXPECT_EQ(frame.PixelFormat(), TPixelFormat::BGRA) << qPrintable(name);
                ++read;
            }
        }
    }
    ImageLimits::SetMaxPixels(before);
    // These checks stop a missing or empty corpus folder, or a corpus in which nothing decodes,
    // from letting the test pass with nothing checked.
    EXPECT_GT(files, 0);
    EXPECT_GT(read, 0);
}
