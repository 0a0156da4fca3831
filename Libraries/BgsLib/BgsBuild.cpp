// The one choice between the in-memory and the bounded engine, and what each is told.
#include "BgsBuild.h"

#include "BgsBoundEngine.h"
#include "BgsMemoryBuild.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// PNG frames kept decoded past this are streamed instead. Where memory comes fresh from a host
// (a virtual machine hands freed memory back), faulting in a kept frame costs about twice what
// zlib's slower inflate adds to streaming it (25 full-HD frames: 0.48-0.61 s streamed against
// 0.68-0.73 s kept); a run on memory its predecessor just freed still keeps them faster.
constexpr int64_t kStreamAllBytes = int64_t(64) << 20;

// Bytes of aCount frames of aBytes each, at most INT64_MAX: a source may announce any count.
int64_t FramesBytes(int64_t aCount, int64_t aBytes)
{
    int64_t bytes = 0;
    return __builtin_mul_overflow(aCount, aBytes, &bytes) ? INT64_MAX : bytes;
}

} // namespace

double MiB(int64_t aBytes) { return static_cast<double>(aBytes) / (1024.0 * 1024.0); }

QString BudgetTooSmallText(int64_t aBudget, int32_t aWidth, int32_t aHeight)
{
    return QStringLiteral("a memory budget of %1 MiB is too small for frames of %2 x %3")
        .arg(MiB(aBudget), 0, 'f', 1).arg(aWidth).arg(aHeight);
}

void RunBoundedInto(bgsb::TBoundedEngine& aEngine, const bgsb::TBoundedPlan& aPlan, const TBitmap* aFirst,
                    TBitmap& aBackground, TBgsBuildReport& aReport)
{
    aReport.Engine = TBgsEngine::Bounded;
    aReport.Bands = aPlan.Bands;
    aReport.Batch = aPlan.Batch;
    aReport.PlannedBytes = aPlan.Bytes;
    aReport.Ok = aEngine.Run(aFirst, aBackground);
    aReport.Passes = aEngine.Passes();
    aReport.Frames = std::max<int64_t>(0, aEngine.Frames());
    aReport.Error = aEngine.Error();
}

int64_t DefaultMemoryBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return int64_t(1) << 30;
    return static_cast<int64_t>(pages) * pageSize / 4;
}

void BuildRows(const bgs::TBuildJob& aJob, TBGSMethod aMethod, int32_t aY0, int32_t aY1)
{
    if (aMethod == TBGSMethod::bmMedian)
        bgs::MedianRows(aJob, aY0, aY1);
    else
        bgs::AverageRows(aJob, aY0, aY1);
}

const char* EngineName(TBgsEngine aEngine)
{
    switch (aEngine) {
    case TBgsEngine::Memory:
        return "in memory";
    case TBgsEngine::Bounded:
        return "bounded";
    default:
        return "auto";
    }
}

TBgsBuildReport BuildBackground(TBgsFrameSource& aSource, TBGSMethod aMethod, const TBgsBuildOptions& aOptions,
                                TBitmap& aBackground)
{
    TBgsBuildReport report;
    auto log = [&](const QString& aLine) {
        if (aOptions.OnOutputLogInfo)
            aOptions.OnOutputLogInfo(aLine);
    };
    if (aMethod != TBGSMethod::bmMedian && aMethod != TBGSMethod::bmAverage) {
        report.Error = QStringLiteral("unknown method");
        return report;
    }
    const TBitmap* first = aSource.Rewind() ? aSource.Next() : nullptr;
    if (!first) {
        report.Error = QStringLiteral("no frames to build from");
        return report;
    }
    bgs::TLayout layout;
    if (!bgsb::LayoutOfFormat(first->PixelFormat(), layout)) {
        report.Error = QStringLiteral("the frames' pixel format is not supported");
        return report;
    }
    const int64_t budget = aOptions.MemoryBudget > 0 ? aOptions.MemoryBudget : DefaultMemoryBudget();
    const int64_t frameBytes = static_cast<int64_t>(first->Pitch()) * first->Height();
    const int64_t expected = aSource.ExpectedFrames();
    const bool coverage = aSource.Coverage() != nullptr;

    // Files streamed more slowly than they are read whole are streamed only when their frames
    // kept decoded would take much memory: then they are also streamed faster (measured), as
    // fresh memory costs more than the slower decoding.
    aSource.StreamAll(expected > 1 && FramesBytes(expected - 1, frameBytes) > std::min(kStreamAllBytes, budget / 4));
    // A video's 4:2:0 frames kept as decoded hold 37% of their BGRA bytes, streamed files next
    // to nothing; the first frame is already a bitmap, and the background is one more.
    const int64_t pictureBytes = aSource.PictureBytes();
    const int64_t keptFrameBytes = pictureBytes > 0 ? std::min(pictureBytes, frameBytes) : frameBytes;
    TBgsEngine engine = aOptions.Engine;
    if (engine == TBgsEngine::Auto)
        engine = expected > 0 && !coverage && FramesBytes(expected - 1, keptFrameBytes) <= budget - 2 * frameBytes
                     ? TBgsEngine::Memory
                     : TBgsEngine::Bounded;
    if (engine == TBgsEngine::Memory) {
        std::vector<bgsb::TKeptFrame> frames;
        const int64_t limit = aOptions.Engine == TBgsEngine::Memory ? 0 : budget;
        const bgsb::TFrameShape shape{first->Width(), first->Height(), first->PixelFormat(), layout};
        aSource.KeepPictures(true);
        if (expected > 1)
            aSource.Reserve(expected - 1);
        int64_t keptBytes = 0;
        const bool kept = bgsb::ReadAll(aSource, *first, limit, frameBytes, frames, keptBytes);
        aSource.KeepPictures(false);
        if (kept) {
            const auto pictures = std::count_if(frames.begin(), frames.end(),
                                                [](const bgsb::TKeptFrame& aFrame) { return !!aFrame.Picture; });
            log(QStringLiteral("Background engine: in memory, %1 frames%2, %3 MiB")
                    .arg(frames.size())
                    .arg(pictures > 0 ? QStringLiteral(" (%1 kept compact)").arg(pictures) : QString())
                    .arg(MiB(keptBytes), 0, 'f', 1));
            if (!bgsb::BuildInMemory(frames, shape, aMethod, aOptions, aBackground, report.LeftOut, report.Error))
                return report;
            report.Ok = true;
            report.Engine = TBgsEngine::Memory;
            report.Frames = static_cast<int64_t>(frames.size());
            report.Passes = 1;
            report.PlannedBytes = keptBytes;
            return report;
        }
        log(QStringLiteral("Background engine: the frames do not fit %1 MiB after all; counting instead")
                .arg(MiB(budget), 0, 'f', 1));
        first = nullptr; // the bounded engine starts over
        engine = TBgsEngine::Bounded;
    }

    const TBitmap* shape = first;
    if (!shape) {
        shape = aSource.Rewind() ? aSource.Next() : nullptr;
        if (!shape) {
            report.Error = QStringLiteral("the frames cannot be read again");
            return report;
        }
        first = shape;
    }
    const bgsb::TBoundedPlan plan =
        bgsb::PlanBounded(aMethod, layout, shape->Width(), shape->Height(), expected, coverage, budget);
    if (plan.Bands == 0) {
        report.Error = BudgetTooSmallText(budget, shape->Width(), shape->Height());
        return report;
    }
    log(QStringLiteral("Background engine: bounded, %1 band(s) of %2 rows, %3 frames counted at once, %4 MiB of %5 MiB")
            .arg(plan.Bands).arg(plan.BandRows).arg(plan.Batch)
            .arg(MiB(plan.Bytes), 0, 'f', 1).arg(MiB(budget), 0, 'f', 1));
    bgsb::TBoundedEngine bounded(aSource, aMethod, plan, aOptions.Threads, aOptions.Isa,
                                 {aOptions.OnRunningProgress, aOptions.OnOutputLogInfo});
    RunBoundedInto(bounded, plan, first, aBackground, report);
    log(QStringLiteral("Background engine: bounded, %1 frames, %2 pass(es) over the frames")
            .arg(report.Frames).arg(report.Passes));
    return report;
}
