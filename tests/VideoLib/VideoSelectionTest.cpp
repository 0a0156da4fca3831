// Choosing frames from a video: step, spread, start and duration, with and without seeking.
#include "VideoTestEncoder.h"
#include "VideoTestSupport.h"

#include <cmath>
#include <cstring>

namespace {

// Builds the clips once for the whole suite. Every test only reads them, so their order does not
// matter.
class VideoSelectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held on the heap so that all the clips share one folder that lives until
        // TearDownTestSuite deletes it, which also removes the folder.
        Dir = new QTemporaryDir;
        // 51 distinct frames at 25 per second: frame i starts at i / 25 s.
        Frames = new std::vector<TBitmap>(SyntheticFrames(51, 64, 48));
        // FFV1 is lossless, so the source frames kept in Frames can serve directly as the
        // reference that decoded frames are matched against.
        TTestVideoWriter writer(Path("frames.mkv"), "matroska", "ffv1");
        for (const TBitmap& f : *Frames)
            writer.Write(f);
        writer.Finish();
        // 120 frames with a key frame every 10, once with an index (MP4) and once without (MPEG-TS).
        const std::vector<TBitmap> longer = SyntheticFrames(120, 64, 48);
        // The files are named after their containers, with no extension: OpenOutput picks the
        // muxer by its name, not by the file's extension.
        for (const char* container : {"mp4", "mpegts"}) {
            // At 25 frames a second, 120 frames last 4.8 s, with a key frame every 10 frames.
            TTestVideoWriter lossy(Path(container), container, LossyEncoder(), 25, 10);
            for (const TBitmap& f : longer)
                lossy.Write(f);
            lossy.Finish();
        }
    }
    static void TearDownTestSuite()
    {
        delete Frames;
        delete Dir;
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite, while Dir exists.
    static QString Path(const char* aName) { return Dir->filePath(QString::fromLatin1(aName)); }

    static inline QTemporaryDir* Dir = nullptr;
    static inline std::vector<TBitmap>* Frames = nullptr;
};

// Half-open and stepped: Range(45, 51) gives 45 to 50, and Range(0, 51, 3) stops at 48.
std::vector<int> Range(int aFirst, int aEnd, int aStep = 1)
{
    std::vector<int> v;
    for (int i = aFirst; i < aEnd; i += aStep)
        v.push_back(i);
    return v;
}

TEST_F(VideoSelectionTest, OptionsPickTheFramesTheySay)
{
    // Frame numbers follow seconds x 25. Start 0.4 with Duration 0.4 covers frames 10 to 19.
    // Frames 3 from Start 1.0 spreads over the 26 frames 25 to 50, 26 / 3 = 8.67 apart, so 25,
    // 33.67 and 42.33 round to 25, 34 and 42.
    const struct {
        const char* Name;
        TVideoOptions Options;
        // Five spread: 51 / 5 = 10.2, so 0, 10.2, 20.4, 30.6 and 40.8 round to 0, 10, 20, 31 and
        // 41.
        std::vector<int> Expected;
    } cases[] = {
        {"all", {}, Range(0, 51)},
        {"every third", {.Step = 3}, Range(0, 51, 3)},
        {"five spread", {.Frames = 5}, {0, 10, 20, 31, 41}}, // the frame nearest i x 51 / 5
        {"more than there are", {.Frames = 100}, Range(0, 51)},
        {"start and duration", {.Start = 0.4, .Duration = 0.4}, Range(10, 20)},
        {"step within a range", {.Step = 2, .Start = 1.0, .Duration = 0.4}, Range(25, 35, 2)},
        {"spread over the rest", {.Frames = 3, .Start = 1.0}, {25, 34, 42}},
        {"duration past the end", {.Start = 1.8, .Duration = 9}, Range(45, 51)},
    };
    for (const auto& c : cases) {
        // A fresh reader for each case, so one case's position or messages cannot carry into the
        // next.
        TVideoReader reader;
        ASSERT_TRUE(reader.Open(Path("frames.mkv"), c.Options)) << reader.ErrorText().toStdString();
        EXPECT_EQ(IndexesIn(ReadAll(reader), *Frames), c.Expected) << c.Name;
        EXPECT_TRUE(reader.Messages().isEmpty()) << c.Name << ": " << Joined(reader.Messages());
    }
}

// Open still succeeds here; the empty selection only shows when the first Read returns false, with
// exactly one message of the form "path: reason".
TEST_F(VideoSelectionTest, ARangeThatHoldsNoFrameGivesNoneAndSaysWhy)
{
    const struct {
        TVideoOptions Options;
        const char* Why;
    } cases[] = {
        {{.Start = 5}, "no frame from 5.00 s on: the video ends at 2.04 s"},
        // Frames start every 0.04 s: none is within half a frame of a range this short.
        {{.Start = 0.51, .Duration = 0.01}, "no frame lies between 0.51 s and 0.52 s: its frames are 0.04 s apart"},
        {{.Frames = 2, .Start = 0.51, .Duration = 0.01}, "no frame lies between 0.51 s and 0.52 s: its frames are 0.04 s apart"},
    };
    for (const auto& c : cases) {
        TVideoReader reader;
        ASSERT_TRUE(reader.Open(Path("frames.mkv"), c.Options));
        TBitmap frame;
        EXPECT_FALSE(reader.Read(frame));
        ASSERT_EQ(reader.Messages().size(), 1) << Joined(reader.Messages());
        EXPECT_EQ(reader.Messages()[0], Path("frames.mkv") + QStringLiteral(": ") + QString::fromUtf8(c.Why));
    }
}

// Both lossy clips hold the same 120 frames. Only the MP4 one has an index to seek by, yet both
// must give the same frames.
TEST_F(VideoSelectionTest, SpreadFramesSeekWhereThereIsAnIndexAndDecodeThroughWhereNot)
{
    // Lossy frames no longer equal their sources, so decoding the whole MP4 from the start gives
    // the reference instead.
    const std::vector<TBitmap> all = ReadFile(Path("mp4"));
    ASSERT_EQ(all.size(), 120u);
    // Frames 4 gives frames 120 / 4 = 30 apart. Step 25 from 2.0 s starts at frame 50 and stops
    // before 120. Frames 2 over 1 s to 3 s spreads over frames 25 to 74, 25 apart.
    const struct {
        TVideoOptions Options;
        std::vector<int> Expected;
    } cases[] = {
        {{.Frames = 4}, {0, 30, 60, 90}},
        {{.Step = 25, .Start = 2.0}, {50, 75, 100}},
        {{.Frames = 2, .Start = 1.0, .Duration = 2.0}, {25, 50}},
    };
    for (const char* container : {"mp4", "mpegts"}) {
        for (const auto& c : cases) {
            TVideoReader reader;
            ASSERT_TRUE(reader.Open(Path(container), c.Options)) << reader.ErrorText().toStdString();
            // The frames a seek reaches are those decoding from the start reaches.
            EXPECT_EQ(IndexesIn(ReadAll(reader), all), c.Expected) << container;
            // The indexed MP4 must have seeked at least once; the MPEG-TS clip must be read
            // through without any seek.
            if (QLatin1String(container) == QLatin1String("mp4")) {
                EXPECT_GT(reader.Seeks(), 0) << "the MP4 index was not used";
            } else {
                EXPECT_EQ(reader.Seeks(), 0);
            }
            EXPECT_TRUE(reader.Messages().isEmpty()) << Joined(reader.Messages());
        }
    }
}

// B-frames put a frame's presentation time past its decoding time, which is what an MP4
// index holds; with a key frame every 8 frames most targets fall between two of them.
TEST_F(VideoSelectionTest, SelectionsOverBFramesGiveTheFramesTheyName)
{
    // The writer below asks for libx264 by name and would throw without it, so the test is skipped
    // instead.
    if (std::strcmp(LossyEncoder(), "libx264") != 0)
        GTEST_SKIP() << "this FFmpeg has no H.264 encoder";
    const std::vector<TBitmap> scene = SyntheticFrames(51, 64, 48);
    for (const char* container : {"mp4", "matroska"}) {
        // The suffix keeps these clips apart from the suite's own "mp4" file.
        const QString file = Path(container) + QStringLiteral(".bframes");
        {
            // 10 frames a second with a key frame every 8, so frame n starts at n / 10 s. Start
            // 2.1 with Duration 1.5 covers frames 21 to 35, and 3 frames spread 5 apart give 21,
            // 26 and 31. The block ends the writer before the file is read.
            TTestVideoWriter writer(file, container, "libx264", 10, 8, "medium");
            for (const TBitmap& f : scene)
                writer.Write(f);
            writer.Finish();
        }
        // What decoding the whole file from the start gives at each time.
        const std::vector<TBitmap> all = ReadFile(file);
        ASSERT_EQ(all.size(), 51u) << container;
        const struct {
            TVideoOptions Options;
            std::vector<int> Expected;
        } cases[] = {
            {{.Start = 0.7}, Range(7, 51)},
            {{.Frames = 5}, {0, 10, 20, 31, 41}},
            {{.Step = 4, .Start = 1.3}, Range(13, 51, 4)},
            {{.Frames = 3, .Start = 2.1, .Duration = 1.5}, {21, 26, 31}},
            {{.Start = 3.9, .Duration = 0.4}, Range(39, 43)},
            {{.Frames = 51}, Range(0, 51)},
        };
        for (const auto& c : cases) {
            TVideoReader reader;
            ASSERT_TRUE(reader.Open(file, c.Options)) << reader.ErrorText().toStdString();
            const std::vector<TBitmap> got = ReadAll(reader);
            EXPECT_EQ(IndexesIn(got, all), c.Expected) << container << " start " << c.Options.Start << " frames "
                                                      << c.Options.Frames << " step " << c.Options.Step;
            // Allows at most one seek per frame taken, plus one more.
            EXPECT_LE(reader.Seeks(), int64_t(c.Expected.size()) + 1) << container;
            EXPECT_TRUE(reader.Messages().isEmpty()) << container << ": " << Joined(reader.Messages());
        }
    }
}

// Worked from 25 frames a second over 120 frames. Step 7 takes 0, 7 and so on up to 119, which is
// 18 frames. Start 1 leaves 120 - 25 = 95. Duration 0.5 gives 12.5, counted as 12. Start 9 lies
// past the 4.8 s end and gives 0.
TEST_F(VideoSelectionTest, ExpectedFramesFollowTheSelectionWhenTheContainerCounts)
{
    const struct {
        TVideoOptions Options;
        int64_t Expected;
    } cases[] = {
        {{}, 120}, {{.Step = 7}, 18}, {{.Frames = 10}, 10}, {{.Frames = 500}, 120},
        // A range in seconds, from the rate of 25 frames a second.
        {{.Start = 1}, 95}, {{.Start = 1, .Duration = 2}, 50}, {{.Duration = 0.5}, 12}, {{.Start = 9}, 0},
    };
    for (const auto& c : cases) {
        TVideoReader reader;
        ASSERT_TRUE(reader.Open(Path("mp4"), c.Options));
        EXPECT_EQ(reader.ExpectedFrames(), c.Expected);
        // When nothing is expected, nothing is read back to compare.
        if (c.Expected > 0) {
            EXPECT_EQ(int64_t(ReadAll(reader).size()), c.Expected);
        }
    }
}

// Each option set breaks one rule or pairs Step with Frames. Check must give a reason, and Open
// must fail with the path, ": " and that same text.
TEST_F(VideoSelectionTest, OptionsThatMakeNoSenseAreRefused)
{
    const TVideoOptions bad[] = {
        {.Step = 0}, {.Frames = -1}, {.Step = 2, .Frames = 5}, {.Start = -1}, {.Duration = -0.5},
        {.Start = std::nan("")}, {.Duration = INFINITY}, {.Threads = -2},
    };
    for (const TVideoOptions& o : bad) {
        EXPECT_FALSE(o.Check().isEmpty());
        TVideoReader reader;
        EXPECT_FALSE(reader.Open(Path("frames.mkv"), o));
        EXPECT_EQ(reader.ErrorText(), Path("frames.mkv") + QStringLiteral(": ") + o.Check());
    }
    EXPECT_TRUE(TVideoOptions{}.Check().isEmpty());
}

} // namespace
