// Parts of a video read by several readers: every frame in exactly one part, whatever the GOP.
#include "VideoTestEncoder.h"
#include "VideoTestSupport.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

class VideoPartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        // 150 frames at 25 per second with a key frame every 48 and B-frames (the medium preset),
        // once with an index (MP4) and once without (MPEG-TS).
        const std::vector<TBitmap> frames = SyntheticFrames(150, 64, 48);
        for (const char* container : {"mp4", "mpegts"}) {
            TTestVideoWriter writer(Path(container), container, LossyEncoder(), 25, 48, "medium");
            for (const TBitmap& f : frames)
                writer.Write(f);
            writer.Finish();
        }
    }
    static void TearDownTestSuite() { delete Dir; }
    static QString Path(const char* aName) { return Dir->filePath(QString::fromLatin1(aName)); }

    static inline QTemporaryDir* Dir = nullptr;
};

TEST_F(VideoPartTest, PartsMeetingEndToEndGiveEveryFrameOnce)
{
    // Cuts on a key frame (1.92 s), just before and after one, mid-GOP, and past the end.
    const std::vector<std::vector<double>> splits = {
        {2.5}, {1.92}, {1.91, 1.93}, {0.3, 0.7, 3.0, 3.85, 5.0}, {4.0, 9.0}};
    for (const char* container : {"mp4", "mpegts"}) {
        const std::vector<TBitmap> whole = ReadFile(Path(container));
        ASSERT_EQ(whole.size(), 150u) << container;
        for (const std::vector<double>& cuts : splits) {
            std::vector<TBitmap> joined;
            double from = -kInf;
            for (size_t i = 0; i <= cuts.size(); ++i) {
                const double to = i < cuts.size() ? cuts[i] : kInf;
                TVideoReader reader;
                ASSERT_TRUE(reader.Open(Path(container), {.PartFrom = from, .PartTo = to}));
                for (TBitmap& f : ReadAll(reader))
                    joined.push_back(std::move(f));
                EXPECT_EQ(reader.ExpectedFrames(), 0); // a part's length is not known beforehand
                from = to;
            }
            ASSERT_EQ(joined.size(), whole.size()) << container << " cut at " << cuts[0];
            for (size_t i = 0; i < whole.size(); ++i)
                ASSERT_TRUE(SameBytes(joined[i], whole[i])) << container << " frame " << i << " cut at " << cuts[0];
        }
    }
}

TEST_F(VideoPartTest, LatePartSeeksWhereTheFileHasAnIndex)
{
    TVideoReader reader;
    ASSERT_TRUE(reader.Open(Path("mp4"), {.PartFrom = 4.0}));
    const std::vector<TBitmap> frames = ReadAll(reader);
    EXPECT_EQ(frames.size(), 50u);
    EXPECT_GE(reader.Seeks(), 1);
    EXPECT_LT(reader.FramesDecoded(), 100); // from the key frame at 3.84 s, not from the top
    EXPECT_TRUE(reader.Messages().isEmpty()) << reader.Messages().join("; ").toStdString();
}

TEST_F(VideoPartTest, PartsThatMakeNoSenseAreRefused)
{
    TVideoReader reader;
    EXPECT_FALSE(reader.Open(Path("mp4"), {.PartFrom = 2.0, .PartTo = 1.0}));
    EXPECT_FALSE(reader.Open(Path("mp4"), {.Frames = 5, .PartFrom = 1.0}));
}

// A file cut short: the part that reaches the cut says so; a part wholly past it has nothing to
// read and nothing to say (the run is right).
TEST_F(VideoPartTest, APartPastTheCutOfATruncatedFileSaysNothing)
{
    {
        TTestVideoWriter writer(Path("mkv"), "matroska", LossyEncoder(), 25, 48, "medium");
        for (const TBitmap& f : SyntheticFrames(150, 64, 48))
            writer.Write(f);
        writer.Finish();
    }
    QFile in(Path("mkv"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(Path("cut.mkv"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll().left(in.size() / 2));
    out.close();
    TVideoReader reader;
    ASSERT_TRUE(reader.Open(Path("cut.mkv"), {.PartFrom = 5.0}));
    EXPECT_TRUE(ReadAll(reader).empty());
    EXPECT_TRUE(reader.Messages().isEmpty()) << Joined(reader.Messages());
    ASSERT_TRUE(reader.Open(Path("cut.mkv"), {.PartFrom = 1.0, .PartTo = 5.0}));
    EXPECT_FALSE(ReadAll(reader).empty());
    EXPECT_TRUE(reader.Messages().join(' ').contains("truncated")) << Joined(reader.Messages());
}

} // namespace
