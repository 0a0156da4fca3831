// One background over the processes of an MPI job: process 0 lists and plans, every process
// reads its share, process 0 says what happened and writes the result.
#include "BgsShared.h"

#include "BgsRunParts.h"
#include "ClusterBuild.h"

#include <QElapsedTimer>

// Every process of the job runs this with the same options, and only rank 0 prints. The aComm
// calls (Sum, AgreeShares, the build or AllOk, Sum, Gather) come in the same order on every rank,
// and the other ranks return only after the last of them.
int RunShared(const TBgsOptions& aOptions, FILE* aOut, FILE* aErr, const TClusterComm& aComm)
{
    QElapsedTimer clock;
    clock.start();
    const bool speaks = aComm.Rank() == 0;
    // Only rank 0 draws a bar, and only when not quiet and standard error is a terminal; on every
    // other rank the bar stays silent.
    TProgressBar bar(aErr, speaks && !aOptions.Quiet && IsTerminal(aErr));
    TBgsLines lines(aOut, aErr, &bar);
    TTally tally;
    QList<TBgsInput> inputs;
    // Rank 0 alone lists the inputs and the others add 0, so the sum is rank 0's status and every
    // rank stops with it. For example, kNoInput (3) ends every process with 3.
    int64_t status = speaks ? ListFrames(aOptions.Inputs, aOptions.Output, aOptions.KeepGoing, lines, tally, inputs) : 0;
    aComm.Sum(&status, 1);
    if (status != 0)
        return static_cast<int>(status);
    TSharePlan plan;
    if (!AgreeShares(aComm, inputs, aOptions.Video, plan)) {
        if (speaks)
            lines.Message(QStringLiteral("the processes could not agree on the frames each reads"));
        return kFailure;
    }
    // Every process's messages are kept and said by process 0 at the end, in the inputs' order.
    TBgsLines shareLines(aOut, aErr, &bar);
    // Tagged with the rank, so PrintKept on rank 0 can put each process's lines in rank order.
    shareLines.Keep(aComm.Rank());
    // Each process reads only the frames that its own share of the plan names.
    const std::unique_ptr<TBgsFileSource> source =
        MakeSource(plan.Shares[aComm.Rank()], aOptions, shareLines, bar);

    TBitmap background;
    TSharedBuildReport report;
    int64_t frames = 0;
    if (aOptions.DecodeOnly) {
        // In decode-only mode each rank decodes its share and counts the frames. AllOk combines
        // the failures so every rank agrees on Ok, and the counts are then summed into the job's
        // total.
        source->Rewind();
        while (source->Next())
            ++frames;
        QString failure;
        report.Ok = aComm.AllOk(!source->Failed(), source->FailureText(), failure);
        report.Error = failure;
        aComm.Sum(&frames, 1);
    } else {
        TBgsBuildOptions build;
        build.MemoryBudget = aOptions.Memory;
        // The caption only tells whether a stage is running; the bar always shows the method's
        // name with the percentage.
        build.OnRunningProgress = [&](const QString& aCaption, uint8_t aPercent, uint32_t*) {
            if (!aCaption.isEmpty())
                bar.Show(QStringLiteral("Building %1").arg(MethodName(aOptions.Method)), aPercent);
        };
        build.OnOutputLogInfo = [&](const QString& aLine) {
            // Engine lines are passed on from rank 0 only, without their first word: "Background
            // engine: X" becomes "engine: X".
            if (speaks && !aOptions.Quiet && aLine.startsWith(QLatin1String("Background engine: ")))
                lines.Result(aLine.mid(11));
        };
        report = BuildSharedBackground(aComm, *source, plan.Frames, aOptions.Method, build, background);
        frames = report.Frames;
    }
    bar.Clear();
    // Every rank's skip counts are summed so that rank 0 reports the job's tally; rank 0's listing
    // already counted its unreadable inputs into tally.
    int64_t skipped[2] = {source->Unreadable(), source->OtherGeometry()};
    aComm.Sum(skipped, 2);
    tally.Unreadable += static_cast<int>(skipped[0]);
    tally.OtherGeometry += static_cast<int>(skipped[1]);
    tally.Used = static_cast<int>(frames);
    // Collects every rank's kept lines; on rank 0 "said" holds all of them.
    QStringList said = aComm.Gather(shareLines.Kept());
    if (!speaks)
        return report.Ok && frames > 0 ? 0 : kFailure;
    // A process that failed on a file said so among its lines, and the failure says it again
    // under its rank: the file is named once, with the rank.
    if (!report.Ok && report.Error.startsWith(QLatin1String("rank "))) {
        // For "rank 2: cannot read x.png" the failure is "cannot read x.png". Kept error lines
        // ("tag|e|text") with exactly that text are dropped, so only the ranked message names the
        // file.
        const QString failure = report.Error.section(QStringLiteral(": "), 1);
        said.removeIf([&](const QString& aLine) {
            return aLine.section(QLatin1Char('|'), 1, 1) == QLatin1String("e") &&
                   aLine.section(QLatin1Char('|'), 2) == failure;
        });
    }
    // Printed once in all because ranks sharing a video may each say the same line; of the
    // profile-conversion notes, only the first is kept.
    lines.PrintKept(said, true, QLatin1String(kProfilesConvertedNote));
    if (!report.Ok) {
        // "no frames to build from" is not said as it stands: it becomes "no usable frames" with
        // the skip tally, and an empty error gets that line as well.
        if (report.Error != QLatin1String("no frames to build from"))
            lines.Message(report.Error);
        if (report.Error.isEmpty() || report.Error == QLatin1String("no frames to build from"))
            lines.Message(QStringLiteral("no usable frames (%1)").arg(tally.SkippedText()));
        return kFailure;
    }
    if (aOptions.DecodeOnly) {
        if (!aOptions.Quiet)
            lines.Result(QString::asprintf("decoded %lld frames (%s) in %d processes, %.2f s",
                                           static_cast<long long>(frames), qPrintable(tally.SkippedText()),
                                           aComm.Size(), clock.elapsed() / 1000.0));
        // Decoding zero frames in the whole job ends in failure.
        return frames > 0 ? 0 : kFailure;
    }
    if (!SaveBackground(aOptions.Output, background, report.FirstPhoto, aOptions.Save, lines))
        return kFailure;
    // The "%d pass%s" part gives "1 pass" or, for example, "3 passes".
    if (!aOptions.Quiet)
        lines.Result(QString::asprintf("%s: %s of %d frames (%s), %s, bounded engine over %d processes, %d pass%s, %.2f s",
                                       qPrintable(aOptions.Output),
                                       qPrintable(MethodName(aOptions.Method)), tally.Used,
                                       qPrintable(tally.SkippedText()), qPrintable(Geometry(background)),
                                       aComm.Size(), report.Passes, report.Passes == 1 ? "" : "es",
                                       clock.elapsed() / 1000.0));
    return 0;
}
