// Runs pelundo-bgs: inputs, parallel decoding, the build and the save, with its messages.
#include "BgsRun.h"

#include "AlignFrames.h"
#include "BgsBitmapSource.h"
#include "BgsBurst.h"
#include "BgsFileSource.h"
#include "BgsInputs.h"
#include "BgsOptions.h"
#include "Exceptions.h"
#include "FileKind.h"
#include "ImageLimits.h"
#include "MscUtility.h"
#include "ProgressBar.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"
#include "UsableCpus.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

void Say(FILE* aStream, const QString& aText) { std::fprintf(aStream, "pelundo-bgs: %s\n", qPrintable(aText)); }

// The file the savers actually write: names other than .bmp get their extension in lower case.
QString WrittenName(const QString& aOutput)
{
    const QString suffix = QFileInfo(aOutput).suffix();
    const QString lower = suffix.toLower();
    if (lower == QLatin1String("bmp"))
        return aOutput;
    return aOutput.left(aOutput.size() - suffix.size()) + lower;
}

bool Writable(const QString& aOutput)
{
    const QString ext = QLatin1Char('.') + QFileInfo(aOutput).suffix().toLower();
    return !QFileInfo(aOutput).suffix().isEmpty() && TRastFileManager::WritableExtensions().contains(ext);
}

// True when aOutput names the same file as one of aFiles (links and ".." resolved).
bool IsOneOf(const QString& aOutput, const QStringList& aFiles)
{
    const QString output = QFileInfo(aOutput).canonicalFilePath();
    if (output.isEmpty())
        return false; // not there yet, so no input
    return std::any_of(aFiles.begin(), aFiles.end(),
                       [&](const QString& f) { return QFileInfo(f).canonicalFilePath() == output; });
}

QString Geometry(const TBitmap& aBmp) { return QStringLiteral("%1 x %2").arg(aBmp.Width()).arg(aBmp.Height()); }

struct TTally {
    int Used = 0;
    int Unreadable = 0;
    int OtherGeometry = 0;
    int Unaligned = 0;
    QString SkippedText() const
    {
        const int skipped = Unreadable + OtherGeometry + Unaligned;
        if (skipped == 0)
            return QStringLiteral("0 skipped");
        QStringList why;
        if (Unreadable)
            why << QStringLiteral("%1 unreadable").arg(Unreadable);
        if (OtherGeometry)
            why << QStringLiteral("%1 of another size or format").arg(OtherGeometry);
        if (Unaligned)
            why << QStringLiteral("%1 not aligned").arg(Unaligned);
        return QStringLiteral("%1 skipped: %2").arg(skipped).arg(why.join(QStringLiteral(", ")));
    }
};

} // namespace

int RunBgs(const QStringList& aArgs, FILE* aOut, FILE* aErr)
{
    TBgsOptions options;
    QString error;
    if (!ParseBgsOptions(aArgs, options, error)) {
        Say(aErr, error);
        std::fprintf(aErr, "Try 'pelundo-bgs --help'.\n");
        return kUsageError;
    }
    if (options.Help) {
        std::fprintf(aOut, "%s", qPrintable(BgsUsageText()));
        return 0;
    }
    if (options.Version) {
        std::fprintf(aOut, "pelundo-bgs %s\n", qPrintable(GetAppVersionText()));
        return 0;
    }
    if (!Writable(options.Output)) {
        Say(aErr, QStringLiteral("cannot write '%1': the output must end in %2")
                      .arg(options.Output, TRastFileManager::WritableExtensions().join(QStringLiteral(", "))));
        return kFailure;
    }

    // A rename would put a regular file in the place of a device (-o /dev/null): refused before any work.
    for (const QString& output : {options.Output, WrittenName(options.Output)})
        if (const QString kind = SpecialFileKind(output); !kind.isEmpty()) {
            Say(aErr, QStringLiteral("cannot write %1: it is %2, not a regular file").arg(output, kind));
            return kFailure;
        }

    if (options.MaxPixels > 0)
        ImageLimits::SetMaxPixels(options.MaxPixels);

    QElapsedTimer clock;
    clock.start();
    TTally tally;
    QStringList files;
    for (const QString& input : std::as_const(options.Inputs)) {
        QStringList unnamable;
        const bool expanded = ExpandInput(input, files, error, &unnamable);
        for (const QString& line : std::as_const(unnamable))
            Say(aErr, line);
        tally.Unreadable += static_cast<int>(unnamable.size());
        if (!unnamable.isEmpty() && !options.KeepGoing)
            return kFailure;
        if (expanded)
            continue;
        Say(aErr, error);
        if (!options.KeepGoing)
            return kFailure;
        ++tally.Unreadable;
    }
    if (files.isEmpty()) {
        Say(aErr, QStringLiteral("no frames to build from"));
        return kFailure;
    }
    for (const QString& output : {options.Output, WrittenName(options.Output)})
        if (IsOneOf(output, files)) {
            Say(aErr, QStringLiteral("the output %1 is also one of the inputs: it would be overwritten").arg(output));
            return kFailure;
        }

    TProgressBar bar(aErr, !options.Quiet && IsTerminal(aErr));
    const QString methodName = options.Method == TBGSMethod::bmMedian ? QStringLiteral("median")
                                                                      : QStringLiteral("average");
    QList<TBgsInput> inputs;
    for (const QString& file : std::as_const(files))
        inputs.append({file, IsVideoInput(file)});

    TBgsFileSource source(
        inputs, options.Video, options.KeepGoing, UsableCpus(),
        [&](const QString& aLine) {
            if (options.Quiet && aLine.startsWith(QLatin1String("warning: ")))
                return;
            bar.Clear();
            Say(aErr, aLine);
        },
        [&](int aPass, int64_t aGiven, int64_t aExpected) {

            const QString label = aPass > 1 ? QStringLiteral("Reading frames, pass %1").arg(aPass)
                                            : QStringLiteral("Reading frames");
            if (aExpected > 0)
                bar.Show(label, static_cast<int>(std::min<int64_t>(100, aGiven * 100 / aExpected)),
                         QStringLiteral("%1/%2").arg(aGiven).arg(aExpected));
            else
                bar.Show(label, 0, QString::number(aGiven));
        });

    if (options.DecodeOnly) {
        int64_t frames = 0;
        source.Rewind();
        while (source.Next())
            ++frames;
        bar.Clear();
        if (source.Failed())
            return kFailure;
        if (!options.Quiet)
            std::fprintf(aOut, "decoded %lld frames (%s), %.2f s\n", static_cast<long long>(frames),
                         qPrintable((TTally{0, source.Unreadable(), source.OtherGeometry(), 0}.SkippedText())),
                         clock.elapsed() / 1000.0);
        return frames > 0 ? 0 : kFailure;
    }

    TBitmap built;
    const TBitmap* background = nullptr;
    QString engineText, alignedText;
    if (options.Every >= 2) {
        // The incremental rule rebuilds every K frames; the session length never ends it early.
        RastBGSManager->ClearHistryFrames();
        RastBGSManager->SetSamplingFrameCount(INT_MAX);
        int used = 0;
        source.Rewind();
        while (source.Next()) {
            std::unique_ptr<TBitmap> frame = source.TakeCurrent();
            RastBGSManager->AdoptFrame(std::move(frame), options.Every, options.Method);
            ++used;
        }
        if (used > 0 && used % options.Every != 0)
            RastBGSManager->BuildBackGroundImage(options.Method);
        tally.Used = used;
        background = used > 0 ? RastBGSManager->BackGroundImage() : nullptr;
        engineText = QStringLiteral("rebuilt every %1 frames").arg(options.Every);
    } else {
        // Alignment needs the whole burst (the reference is its middle frame): frames wait here.
        TBgsBurst burst;
        std::unique_ptr<TBgsBitmapSource> aligned;
        if (options.Align) {
            burst = ReadBurst(source);
            if (source.Failed())
                return kFailure;
            const QStringList& names = burst.Names;
            if (!burst.Frames.empty()) {
                TAlignOptions alignOptions;
                alignOptions.Model = *options.Align;
                const TAlignReport report =
                    AlignFrames(burst.Frames, names, alignOptions, [&](const QString& aCaption, uint8_t aPercent, uint32_t*) {
                        bar.Show(aCaption, aPercent);
                    });
                bar.Clear();
                for (const QString& line : report.Messages)
                    Say(aErr, line);
                if (!report.Error.isEmpty()) {
                    Say(aErr, QStringLiteral("cannot align: %1").arg(report.Error));
                    return kFailure;
                }
                tally.Unaligned = static_cast<int>(burst.Frames.size()) - report.Used;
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
        build.OnRunningProgress = [&](const QString& aCaption, uint8_t aPercent, uint32_t*) {
            if (!aCaption.isEmpty())
                bar.Show(QStringLiteral("Building %1").arg(methodName), aPercent);
        };
        build.OnOutputLogInfo = [&](const QString& aLine) {
            // Which engine runs and how: part of the result, beside the summary.
            if (!options.Quiet && aLine.startsWith(QLatin1String("Background engine: "))) {
                bar.Clear();
                std::fprintf(aOut, "%s\n", qPrintable(aLine.mid(11)));
            }
        };
        const TBgsBuildReport report =
            BuildBackground(aligned ? static_cast<TBgsFrameSource&>(*aligned) : source, options.Method, build, built);
        if (report.Ok) {
            tally.Used = static_cast<int>(report.Frames);
            background = &built;
            engineText = QStringLiteral("%1 engine, %2 pass%3")
                             .arg(QLatin1String(EngineName(report.Engine)))
                             .arg(report.Passes)
                             .arg(report.Passes == 1 ? "" : "es");
        } else if (!source.Failed() && report.Error != QLatin1String("no frames to build from")) {
            bar.Clear();
            Say(aErr, report.Error);
        }
    }
    bar.Clear();
    tally.Unreadable += source.Unreadable();
    tally.OtherGeometry += source.OtherGeometry();
    if (source.Failed())
        return kFailure;
    if (!background || tally.Used == 0) {
        Say(aErr, QStringLiteral("no usable frames (%1)").arg(tally.SkippedText()));
        return kFailure;
    }
    try {
        if (!RastFileManager->SaveRasterFile(options.Output, background, &source.FirstPhoto(), options.Save))
            throw EInOutError(QStringLiteral("the format cannot be written"));
    } catch (const std::exception& e) {
        Say(aErr, QStringLiteral("cannot write %1: %2").arg(options.Output, ErrorReason(e, WrittenName(options.Output))));
        return kFailure;
    }
    if (!options.Quiet)
        std::fprintf(aOut, "%s: %s of %d frames (%s), %s%s, %s, %.2f s\n", qPrintable(WrittenName(options.Output)),
                     qPrintable(methodName), tally.Used, qPrintable(tally.SkippedText()),
                     qPrintable(Geometry(*background)), qPrintable(alignedText), qPrintable(engineText),
                     clock.elapsed() / 1000.0);
    RastBGSManager->ClearHistryFrames();
    return 0;
}
