// Several video files as one frame series for the engines: read again on every pass, problems
// reported once, a selection applied to every file, and frames handed over and given back.
#include "BgsFileSource.h"
#include "VideoTestSupport.h"

#include <QFile>

namespace {

// Every frame of one pass; with aHandOver each is taken from the source and given back
// before the next, as the counting engine does, so that later frames reuse its storage.
std::vector<TBitmap> Pass(TBgsFrameSource& aSource, bool aHandOver = false)
{
    std::vector<TBitmap> frames;
    EXPECT_TRUE(aSource.Rewind());
    while (const TBitmap* frame = aSource.Next()) {
        frames.emplace_back().Assign(frame);
        if (aHandOver) {
            std::unique_ptr<TBitmap> taken = aSource.TakeCurrent();
            EXPECT_TRUE(taken && SameBytes(*taken, frames.back()));
            aSource.GiveBack(std::move(taken));
        }
    }
    return frames;
}

TEST(BgsFileSourceTest, VideosFollowOneAnotherOnEveryPassAndProblemsAreReportedOnce)
{
    QTemporaryDir dir;
    const auto path = [&](const char* aName) { return dir.filePath(QString::fromLatin1(aName)); };
    const std::vector<TBitmap> frames = SyntheticFrames(18, 64, 48);
    {
        TTestVideoWriter a(path("a.mkv"), "matroska", "ffv1");
        TTestVideoWriter b(path("b.mkv"), "matroska", "ffv1");
        for (int i = 0; i < 18; ++i)
            (i < 10 ? a : b).Write(frames[size_t(i)]);
        a.Finish();
        b.Finish();
        TTestVideoWriter other(path("other.mkv"), "matroska", "ffv1");
        for (const TBitmap& f : SyntheticFrames(3, 32, 32))
            other.Write(f);
        other.Finish();
        QFile(path("empty.mp4")).open(QIODevice::WriteOnly);
    }
    const auto inputs = [&](std::initializer_list<const char*> aNames) {
        QList<TBgsInput> list;
        for (const char* name : aNames)
            list.append({path(name), true});
        return list;
    };
    QStringList reports;
    TBgsFileSource source(inputs({"a.mkv", "other.mkv", "empty.mp4", "b.mkv"}), {}, true, 2,
                          [&](const QString& aText) { reports << aText; });
    EXPECT_EQ(source.ExpectedFrames(), 0); // Matroska does not count its frames

    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<TBitmap> got = Pass(source, pass == 2);
        ASSERT_EQ(got.size(), frames.size()) << "pass " << pass;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(SameBytes(got[i], frames[i])) << "pass " << pass << ", frame " << i;
        EXPECT_EQ(source.ExpectedFrames(), 18);
    }
    // A video of another size is skipped whole, in one line.
    ASSERT_EQ(reports.size(), 2) << Joined(reports);
    EXPECT_EQ(reports[0], "skipped " + path("other.mkv") + ": its size 32 x 32 differs from the first frame's 64 x 48");
    EXPECT_EQ(reports[1], "cannot read " + path("empty.mp4") + ": the file is empty");
    EXPECT_EQ(source.OtherGeometry(), 1);
    EXPECT_EQ(source.Unreadable(), 1);

    // A selection applies to every file.
    TBgsFileSource everyThird(inputs({"a.mkv", "b.mkv"}), {.Step = 3}, false, 1, {});
    EXPECT_EQ(IndexesIn(Pass(everyThird), frames), (std::vector<int>{0, 3, 6, 9, 10, 13, 16}));
}

} // namespace
