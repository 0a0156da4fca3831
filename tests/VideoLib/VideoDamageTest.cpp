// A damaged video gives the same frames on every read, whatever the decoding threads.
#include "VideoTestEncoder.h"
#include "VideoTestSupport.h"

#include <QCryptographicHash>

namespace {

// The damaged file is written once for the whole suite into a temporary folder. The folder lives
// until TearDownTestSuite deletes it, and Path resolves names inside it.
class VideoDamageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        WriteDamagedH264(Path("damaged.mp4"));
    }
    static void TearDownTestSuite() { delete Dir; }
    static QString Path(const char* aName) { return Dir->filePath(QString::fromLatin1(aName)); }

    static inline QTemporaryDir* Dir = nullptr;
};

// The frames a read gives, as their count and one digest of their bytes.
struct TFramesRead {
    int64_t Count = 0;
    QByteArray Digest;
    QStringList Messages;
};

// Opens the file, reads every frame and feeds SHA-256 only the Width × 4 BGRA bytes of each row,
// so anything past a row's pixels stays out of the digest.
TFramesRead ReadDigest(const QString& aFile, const TVideoOptions& aOptions)
{
    TVideoReader reader;
    EXPECT_TRUE(reader.Open(aFile, aOptions)) << reader.ErrorText().toStdString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    TFramesRead read;
    TBitmap frame;
    while (reader.Read(frame)) {
        ++read.Count;
        for (int y = 0; y < frame.Height(); ++y)
            hash.addData(QByteArrayView(frame.ScanLine(y), qsizetype(frame.Width()) * 4));
    }
    read.Digest = hash.result();
    read.Messages = reader.Messages();
    return read;
}

TEST_F(VideoDamageTest, EveryReadGivesTheSameFramesWhateverTheThreads)
{
    // The single-threaded read is the reference every multi-threaded run must match.
    const TFramesRead first = ReadDigest(Path("damaged.mp4"), {.Threads = 1});
    for (int run = 0; run < 10; ++run) {
        // Thread counts cycle 2, 5, 8 over the ten runs: run % 3 gives 0, 1, 2, times 3, plus 2.
        const int threads = 2 + run % 3 * 3;
        const TFramesRead again = ReadDigest(Path("damaged.mp4"), {.Threads = threads});
        EXPECT_EQ(again.Count, first.Count) << threads << " threads, run " << run;
        EXPECT_EQ(again.Digest, first.Digest) << threads << " threads, run " << run;
    }
}

} // namespace
