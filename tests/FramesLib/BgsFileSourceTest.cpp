// Several video files as one frame series for the engines: read again on every pass, problems
// reported once, a selection applied to every file, and frames handed over and given back.
#include "BgsFileSource.h"
#include "VideoTestSupport.h"

#include "PngCodec.h"

#include <QDateTime>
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

// A file cut, replaced or rewritten between passes would mix two series in one background:
// the pass that meets it stops, naming it, whether the run keeps going past unreadable files
// or not.
TEST(BgsFileSourceTest, AFileChangedBetweenPassesStopsTheRunNamingIt)
{
    QTemporaryDir dir;
    const std::vector<TBitmap> frames = SyntheticFrames(4, 40, 30);
    const auto later = [](const QString& aFile) {
        QFile file(aFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    };
    struct Case {
        const char* name;
        bool video;
        std::function<void(const QString&)> change;
        const char* why;
    };
    const Case cases[] = {
        {"cut", false, [](const QString& f) { QFile(f).resize(QFile(f).size() / 2); }, "its size went from"},
        {"replaced", false,
         [&](const QString& f) {
             PngCodec::Write(f + ".new", frames[3]);
             ASSERT_TRUE(std::rename(qPrintable(f + ".new"), qPrintable(f)) == 0);
         },
         "it was replaced by another file"},
        {"rewritten", false,
         [&](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(file.size() - 20);
             file.write(QByteArray(4, 'x'));
             file.close();
             later(f);
         },
         "it was modified"},
        {"video", true,
         [&](const QString& f) {
             TTestVideoWriter other(f + ".new.mkv", "matroska", "ffv1");
             other.Write(frames[3]);
             other.Finish();
             ASSERT_TRUE(std::rename(qPrintable(f + ".new.mkv"), qPrintable(f)) == 0);
         },
         "it was replaced by another file"},
    };
    for (const Case& c : cases)
        for (const bool keepGoing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keepGoing ? ", keep going" : ""));
            QList<TBgsInput> inputs;
            if (c.video) {
                inputs.append({dir.filePath(QStringLiteral("%1-%2.mkv").arg(c.name).arg(keepGoing)), true});
                TTestVideoWriter writer(inputs[0].File, "matroska", "ffv1");
                for (int i = 0; i < 3; ++i)
                    writer.Write(frames[size_t(i)]);
                writer.Finish();
            } else
                for (int i = 0; i < 3; ++i) {
                    inputs.append({dir.filePath(QStringLiteral("%1-%2-%3.png").arg(c.name).arg(keepGoing).arg(i)), false});
                    PngCodec::Write(inputs.back().File, frames[size_t(i)]);
                }
            QStringList reports;
            TBgsFileSource source(inputs, {}, keepGoing, 2, [&](const QString& aText) { reports << aText; });
            ASSERT_EQ(Pass(source).size(), 3u);
            ASSERT_EQ(Pass(source).size(), 3u); // read again unchanged: no complaint
            const QString changed = inputs[c.video ? 0 : 1].File;
            c.change(changed);

            std::vector<TBitmap> got;
            source.Rewind();
            while (const TBitmap* frame = source.Next())
                got.emplace_back().Assign(frame);
            EXPECT_TRUE(source.Failed());
            EXPECT_LT(got.size(), 3u);
            ASSERT_EQ(reports.size(), 1) << Joined(reports);
            EXPECT_TRUE(reports[0].startsWith("cannot read " + changed + ": it changed after the first pass read it ("))
                << Joined(reports);
            EXPECT_TRUE(reports[0].contains(QLatin1String(c.why))) << Joined(reports);
            EXPECT_EQ(source.FailureText(), reports[0]);
        }
}

} // namespace
