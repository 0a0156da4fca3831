// Runs pelundo-bgs: the options, then one background from all inputs or one per input.
#include "BgsRun.h"

#include "AlignFrames.h"
#include "BgsBitmapSource.h"
#include "BgsBurst.h"
#include "BgsEach.h"
#include "BgsMasks.h"
#include "BgsFollow.h"
#include "BgsShared.h"
#include "ClusterComm.h"
#include "FgClean.h"
#include "FgMaskFiles.h"
#include "ImageLimits.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"

#include <QElapsedTimer>
#include <algorithm>
#include <climits>
#include <optional>

// Checks run in a fixed order before any frame is read: the parse, help or version, empty input
// names, the limits of an MPI job, the mask pattern, the output's extension and then its kind.
// After that it hands off to one way of running. Only process 0 prints, but every process takes
// the same branch and returns the same status, so all of a job's processes exit alike.
int RunBgs(const QStringList& aArgs, FILE* aOut, FILE* aErr, const TClusterComm* aComm)
{
    // Process 0 of a job speaks for all of them.
    const bool speaks = !aComm || aComm->Rank() == 0;
    // A null aComm, or one that is not shared, runs as a single program.
    const bool shared = aComm && aComm->Shared();
    TBgsOptions options;
    QString error;
    if (!ParseBgsOptions(aArgs, options, error)) {
        if (speaks) {
            std::fprintf(aErr, "pelundo-bgs: %s\n", qPrintable(error));
            std::fprintf(aErr, "Try 'pelundo-bgs --help'.\n");
        }
        return kUsageError;
    }
    // When both flags are given, help is printed and the version is not; either way no input is
    // touched.
    if (options.Help || options.Version) {
        if (speaks && options.Help)
            std::fprintf(aOut, "%s", qPrintable(BgsUsageText()));
        else if (speaks)
            std::fprintf(aOut, "pelundo-bgs %s\n", qPrintable(GetAppVersionText()));
        return 0;
    }
    // "${files[$SLURM_ARRAY_TASK_ID]}" of a job-array task past the last file names nothing.
    if (std::all_of(options.Inputs.cbegin(), options.Inputs.cend(), [](const QString& aInput) { return aInput.isEmpty(); })) {
        if (speaks)
            std::fprintf(aErr, "pelundo-bgs: no input: the input given is an empty name (a job-array task past the "
                               "last file has none); nothing was built\n");
        return kNoInput;
    }
    // With --each, each process builds whole inputs on its own, so these options are allowed
    // there.
    if (shared && !options.Each && (options.Every > 0 || options.Align)) {
        if (speaks)
            std::fprintf(aErr, "pelundo-bgs: --every and --align need every frame in one process: run them without "
                               "mpirun, or with --each\n");
        return kUsageError;
    }
    if (shared && !options.Each && (!options.Masks.isEmpty() || options.Clean)) {
        if (speaks)
            std::fprintf(aErr, "pelundo-bgs: --masks and --method clean run in one process: run them without mpirun\n");
        return kUsageError;
    }
    // The pattern is checked only when --masks was given; an empty refusal means the pattern is
    // accepted.
    if (const QString refusal = options.Masks.isEmpty() ? QString() : fg::MaskPatternRefusal(options.Masks);
        !refusal.isEmpty()) {
        if (speaks)
            std::fprintf(aErr, "pelundo-bgs: %s\n", qPrintable(refusal));
        return kUsageError;
    }
    const QString output = options.Output;
    // Only the extension is checked, case folded: "out.BMP" is looked up as ".bmp".
    if (!Writable(output)) {
        if (speaks)
            std::fprintf(aErr, "pelundo-bgs: cannot write '%s': the output must end in %s\n", qPrintable(output),
                         qPrintable(TRastFileManager::WritableExtensions().join(QStringLiteral(", "))));
        return kFailure;
    }
    // A rename would put a regular file in the place of a device (-o /dev/null): refused before any work;
    // --each refuses each name it makes.
    if (const QString refusal = options.Each ? QString() : OutputRefusal(output); !refusal.isEmpty()) {
        if (speaks)
            std::fprintf(aErr, "pelundo-bgs: %s\n", qPrintable(refusal));
        return kFailure;
    }
    // Zero keeps the default limit; it is set here, before any image is decoded.
    if (options.MaxPixels > 0)
        ImageLimits::SetMaxPixels(options.MaxPixels);
    // --follow is tested before --each and the MPI job, so a follow run never uses aComm.
    if (options.Follow)
        return RunFollow(options, aOut, aErr);
    if (options.Each)
        return RunEach(options, aOut, aErr, aComm);
    if (shared)
        return RunShared(options, aOut, aErr, *aComm);
    // The bar draws only when output is not quiet and stderr is a terminal.
    TProgressBar bar(aErr, !options.Quiet && IsTerminal(aErr));
    TBgsLines lines(aOut, aErr, &bar);
    return BuildOne(options, options.Inputs, options.Output, lines, bar);
}

// Lists the frames, opens one source over them, then either only decodes, rebuilds every K frames,
// or builds once from all frames (optionally aligned first). After that it saves, writes masks if
// asked and prints one summary line. Every failure returns kFailure after its reason was said.
int BuildOne(const TBgsOptions& options, const QStringList& aInputs, const QString& aOutput, TBgsLines& aLines,
             TProgressBar& bar)
{
    QElapsedTimer clock;
    clock.start();
    TTally tally;
    QList<TBgsInput> inputs;
    // A nonzero status means ListFrames has already said why.
    if (const int status = ListFrames(aInputs, aOutput, options.KeepGoing, aLines, tally, inputs))
        return status;
    const QString methodName = options.Clean ? QStringLiteral("clean") : MethodName(options.Method);
    // The source is owned here, so the reference and every reader of it stay valid to the end of
    // the function.
    const std::unique_ptr<TBgsFileSource> owned = MakeSource(inputs, options, aLines, bar);
    TBgsFileSource& source = *owned;

    // Reads every frame once and builds nothing; zero frames decoded counts as failure.
    if (options.DecodeOnly) {
        int64_t frames = 0;
        source.Rewind();
        while (source.Next())
            ++frames;
        bar.Clear();
        if (source.Failed())
            return kFailure;
        if (!options.Quiet)
            aLines.Result(QString::asprintf("decoded %lld frames (%s), %.2f s", static_cast<long long>(frames),
                                            qPrintable((TTally{0, source.Unreadable(), source.OtherGeometry(), 0}.SkippedText())),
                                            clock.elapsed() / 1000.0));
        return frames > 0 ? 0 : kFailure;
    }

    TBitmap built;
    const TBitmap* background = nullptr;
    bool buildFailed = false; // the build said why it stopped
    QString engineText, alignedText, cleanText, masksText;
    // This is switched to the aligned burst below, so the masks compare the same frames the
    // background was built from.
    TBgsFrameSource* input = &source; // what the background was built from, read again for the masks
    // An Every of 1 falls through to the whole build below, like 0.
    if (options.Every >= 2) {
        // The incremental rule rebuilds every K frames; the session length never ends it early.
        RastBGSManager->ClearHistryFrames();
        // INT_MAX keeps the sampling count from ending the session, so only the rebuild every
        // Every frames applies.
        RastBGSManager->SetSamplingFrameCount(INT_MAX);
        int used = 0;
        source.Rewind();
        while (source.Next()) {
            std::unique_ptr<TBitmap> frame = source.TakeCurrent();
            // The manager takes ownership of each frame.
            RastBGSManager->AdoptFrame(std::move(frame), options.Every, options.Method);
            ++used;
        }
        // Frames left after the last rebuild get a final one: with Every 10 and 25 frames the
        // rebuilds at 10 and 20 leave 5, built here; with 30 frames none are left.
        if (used > 0 && used % options.Every != 0)
            RastBGSManager->BuildBackGroundImage(options.Method);
        tally.Used = used;
        // The background points at the manager's image, not at built.
        background = used > 0 ? RastBGSManager->BackGroundImage() : nullptr;
        engineText = QStringLiteral("rebuilt every %1 frames").arg(options.Every);
    } else {
        // Alignment needs the whole burst (the reference is its middle frame): frames wait here.
        TBgsBurst burst;
        std::unique_ptr<TBgsBitmapSource> aligned;
        if (options.Align) {
            // The whole burst is held in memory before alignment.
            burst = ReadBurst(source);
            if (source.Failed())
                return kFailure;
            const QStringList& names = burst.Names;
            // An empty burst skips alignment and is still wrapped as the source, so the build
            // reports no frames.
            if (!burst.Frames.empty()) {
                TAlignOptions alignOptions;
                alignOptions.Model = *options.Align;
                const TAlignReport report =
                    AlignFrames(burst.Frames, names, alignOptions, [&](const QString& aCaption, uint8_t aPercent, uint32_t*) {
                        bar.Show(aCaption, aPercent);
                    });
                bar.Clear();
                for (const QString& line : report.Messages)
                    aLines.Message(line);
                if (!report.Error.isEmpty()) {
                    aLines.Message(QStringLiteral("cannot align: %1").arg(report.Error));
                    return kFailure;
                }
                // Frames read minus frames the aligner used: 12 read and 10 used gives 2 not
                // aligned.
                tally.Unaligned = static_cast<int>(burst.Frames.size()) - report.Used;
                // The two-string arg fills %1 and %2; the crop's X and Y then fill %3 and %4.
                alignedText = QStringLiteral(", aligned (%1) to %2, cropped at %3, %4")
                                  .arg(AlignModelName(report.Model), names[report.Reference])
                                  .arg(report.Crop.X)
                                  .arg(report.Crop.Y);
            }
            aligned = BurstSource(burst);
        }
        TBgsBuildOptions build;
        build.MemoryBudget = options.Memory;
        build.Engine = options.Engine;
        // Every caption shows as "Building <method>"; updates with an empty caption are ignored.
        build.OnRunningProgress = [&](const QString& aCaption, uint8_t aPercent, uint32_t*) {
            if (!aCaption.isEmpty())
                bar.Show(QStringLiteral("Building %1").arg(methodName), aPercent);
        };
        build.OnOutputLogInfo = [&](const QString& aLine) {
            // Which engine runs and how: part of the result, beside the summary.
            if (!options.Quiet && aLine.startsWith(QLatin1String("Background engine: ")))
                aLines.Result(aLine.mid(11));
        };
        if (aligned)
            input = aligned.get();
        TBgsBuildReport report;
        // The clean build's report is copied into the common report, with the engine given as
        // Bounded. FellBack is a fraction: 0.034 prints as "3.4 %".
        if (options.Clean) {
            const TCleanReport clean = BuildCleanBackground(*input, build, {}, built);
            report.Ok = clean.Ok;
            report.Error = clean.Error;
            report.Frames = clean.Frames;
            report.Passes = clean.Passes;
            report.Engine = TBgsEngine::Bounded;
            cleanText = QStringLiteral(", %1 % of pixels from the plain median").arg(100 * clean.FellBack, 0, 'f', 1);
        } else {
            report = BuildBackground(*input, options.Method, build, built);
        }
        for (const QString& why : report.LeftOut)
            aLines.Message(QStringLiteral("cannot read %1").arg(why));
        // Frames the build left out count as unreadable in the summary.
        tally.Unreadable += static_cast<int>(report.LeftOut.size());
        if (report.Ok) {
            tally.Used = static_cast<int>(report.Frames);
            background = &built;
            engineText = QStringLiteral("%1 engine, %2 pass%3")
                             .arg(QLatin1String(EngineName(report.Engine)))
                             .arg(report.Passes)
                             .arg(report.Passes == 1 ? "" : "es");
        } else if (!source.Failed() && report.Error != QLatin1String("no frames to build from")) {
            aLines.Message(report.Error);
            buildFailed = true;
        }
    }
    bar.Clear();
    // The source's counts are added only now, after every read of it is done.
    tally.Unreadable += source.Unreadable();
    tally.OtherGeometry += source.OtherGeometry();
    // What stopped the run was said: "no usable frames" would be wrong beside it.
    if (source.Failed() || buildFailed)
        return kFailure;
    // Either no image was made or no frame went into it; the line names why frames were skipped.
    if (!background || tally.Used == 0) {
        aLines.Message(QStringLiteral("no usable frames (%1)").arg(tally.SkippedText()));
        return kFailure;
    }
    // The first photo's metadata goes to the saver with the background.
    if (!SaveBackground(aOutput, *background, source.FirstPhoto(), options.Save, aLines))
        return kFailure;
    if (!options.Masks.isEmpty()) {
        int64_t written = 0;
        // Writing masks reads the input again, so the source can fail here too and is checked
        // after.
        const bool masked = WriteMasks(options, *input, *background, aLines, bar, written);
        bar.Clear();
        if (!masked || source.Failed())
            return kFailure;
        masksText = QStringLiteral(", %1 masks").arg(written);
    }
    if (!options.Quiet)
        aLines.Result(QString::asprintf("%s: %s of %d frames (%s), %s%s, %s%s%s, %.2f s", qPrintable(aOutput),
                                        qPrintable(methodName), tally.Used, qPrintable(tally.SkippedText()),
                                        qPrintable(Geometry(*background)), qPrintable(alignedText),
                                        qPrintable(engineText), qPrintable(cleanText), qPrintable(masksText),
                                        clock.elapsed() / 1000.0));
    // Frames the manager still holds are dropped on success only.
    RastBGSManager->ClearHistryFrames();
    return 0;
}
