// Several video files as one frame series for the background engines, read again on every pass.
#include "VideoFrameSource.h"
#include "VideoTestEncoder.h"
#include "VideoTestSupport.h"

#include <QFile>

namespace {

// Rewinds the source, then appends a copy of each frame Next returns, made with Assign into a new
// bitmap, until Next gives null.
std::vector<TBitmap> Pass(TBgsFrameSource& aSource)
{
    std::vector<TBitmap> frames;
    EXPECT_TRUE(aSource.Rewind());
    while (const TBitmap* frame = aSource.Next())
        frames.emplace_back().Assign(frame);
    return frames;
}

TEST(VideoFrameSourceTest, FilesFollowOneAnotherOnEveryPassAndProblemsAreReportedOnce)
{
    QTemporaryDir dir;
    const auto path = [&](const char* aName) { return dir.filePath(QString::fromLatin1(aName)); };
    // The eighteen 64 × 48 frames are split into a.mkv (indexes 0–9) and b.mkv (10–17), so a pass
    // over both must give them back in one unbroken order.
    const std::vector<TBitmap> frames = SyntheticFrames(18, 64, 48);
    {
        TTestVideoWriter a(path("a.mkv"), "matroska", "ffv1");
        TTestVideoWriter b(path("b.mkv"), "matroska", "ffv1");
        for (int i = 0; i < 18; ++i)
            (i < 10 ? a : b).Write(frames[size_t(i)]);
        a.Finish();
        b.Finish();
        // other.mkv has 32 × 32 frames and empty.mp4 has no bytes. Both sit between a and b in the
        // list, so the source must skip them and carry on into b.
        TTestVideoWriter other(path("other.mkv"), "matroska", "ffv1");
        for (const TBitmap& f : SyntheticFrames(3, 32, 32))
            other.Write(f);
        other.Finish();
        // Opening write-only and letting the temporary close creates a zero-byte file.
        QFile(path("empty.mp4")).open(QIODevice::WriteOnly);
    }
    QStringList reports;
    // Every problem text reaches the lambda; the empty second argument leaves the selection at its
    // defaults.
    TVideoFrameSource source({path("a.mkv"), path("other.mkv"), path("empty.mp4"), path("b.mkv")}, {},
                             [&](const QString& aText) { reports << aText; });
    EXPECT_EQ(source.ExpectedFrames(), 0); // Matroska does not count its frames

    // Two passes show that Rewind restarts the whole series, and that the two bad files are
    // reported once in all, not once per pass.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<TBitmap> got = Pass(source);
        ASSERT_EQ(got.size(), frames.size()) << "pass " << pass;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(SameBytes(got[i], frames[i])) << "pass " << pass << ", frame " << i;
        // After a full pass the frames have been counted, so 18 is expected even though the count
        // was 0 before reading.
        EXPECT_EQ(source.ExpectedFrames(), 18);
    }
    ASSERT_EQ(reports.size(), 2) << Joined(reports);
    EXPECT_EQ(reports[0], path("other.mkv") + QStringLiteral(": its frames are 32 x 32, not 64 x 48 like the first frame; the file is skipped"));
    EXPECT_EQ(reports[1], path("empty.mp4") + QStringLiteral(": the file is empty"));

    // A selection applies to every file.
    TVideoFrameSource everyThird({path("a.mkv"), path("b.mkv")}, {.Step = 3});
    // The step restarts in each file: a.mkv gives 0, 3, 6, 9, and b.mkv's frames begin at series
    // index 10, giving 10, 13, 16.
    EXPECT_EQ(IndexesIn(Pass(everyThird), frames), (std::vector<int>{0, 3, 6, 9, 10, 13, 16}));
}

} // namespace
