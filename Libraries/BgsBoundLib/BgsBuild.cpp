// The one choice between the in-memory and the bounded engine, and the in-memory build over a frame source.
#include "BgsBuild.h"

#include "BgsBoundEngine.h"
#include "CaptionWords.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Rows built between two progress reports: a 1080-row frame is built in 11 chunks, starting at
// rows 0, 100, … 1000.
constexpr int32_t kProgressRows = 100;

// Bytes as binary megabytes for the log lines: 3145728 bytes print as 3.0.
double MiB(int64_t aBytes) { return static_cast<double>(aBytes) / (1024.0 * 1024.0); }

// Keeps copies of every usable frame; false (copies dropped) when they outgrow aLimit bytes.
bool ReadAll(TBgsFrameSource& aSource, const TBitmap& aFirst, int64_t aLimit,
             std::vector<std::unique_ptr<TBitmap>>& aFrames)
{
    // Pitch times height, so row padding is counted against the limit just as the kept copy will
    // hold it.
    const int64_t frameBytes = static_cast<int64_t>(aFirst.Pitch()) * aFirst.Height();
    const int32_t width = aFirst.Width(), height = aFirst.Height();
    const TPixelFormat format = aFirst.PixelFormat();
    // Starts with aFirst, which the caller already took from Next(), then pulls each later frame
    // until Next() returns null.
    for (const TBitmap* frame = &aFirst; frame; frame = aSource.Next()) {
        // Frames whose size or format differ from the first are skipped and do not count against
        // the limit.
        if (frame->Width() != width || frame->Height() != height || frame->PixelFormat() != format)
            continue;
        // aLimit 0 means no limit. Otherwise the frames kept so far, the one about to be kept and
        // the background must fit. With 8 MiB frames and a 100 MiB limit, the 11th frame passes at
        // 12 × 8 = 96. The 12th fails at 13 × 8 = 104.
        if (aLimit > 0 && static_cast<int64_t>(aFrames.size() + 2) * frameBytes > aLimit) {
            // The copies are released before returning, so the caller can rewind the source for
            // the bounded engine without holding them.
            aFrames.clear();
            return false;
        }
        // The frame from Next() is valid only until the next call, so it is either taken over from
        // the source or copied.
        std::unique_ptr<TBitmap> kept = aSource.TakeCurrent();
        if (!kept) {
            kept = std::make_unique<TBitmap>();
            kept->Assign(frame);
        }
        aFrames.push_back(std::move(kept));
    }
    return true;
}

// aFrames must not be empty: the first frame gives the background its size and format. ReadAll
// always keeps aFirst, so this holds after it succeeds.
void BuildInMemory(const std::vector<std::unique_ptr<TBitmap>>& aFrames, bgs::TLayout aLayout, TBGSMethod aMethod,
                   const TBgsBuildOptions& aOptions, TBitmap& aBackground)
{
    const TBitmap& first = *aFrames.front();
    // Emptied first so that the format is set on empty storage and the following size takes the
    // first frame's shape.
    aBackground.SetSize(0, 0);
    aBackground.SetPixelFormat(first.PixelFormat());
    aBackground.SetSize(first.Width(), first.Height());
    bgs::TBuildJob job;
    job.Layout = aLayout;
    job.Width = first.Width();
    job.Height = first.Height();
    job.Threads = aOptions.Threads;
    job.Isa = aOptions.Isa;
    // The job holds only each frame's row-0 pointer and pitch, so the kept frames must outlive the
    // build.
    for (const auto& frame : aFrames) {
        job.FrameScan0.push_back(frame->ScanLine(0));
        job.FramePitch.push_back(frame->Pitch());
    }
    job.DstScan0 = aBackground.ScanLine(0);
    job.DstPitch = aBackground.Pitch();
    const QString caption = QString::asprintf("%s %s...", qPrintable(ActionWords[12]), "BGS");
    // Progress is reported before each chunk runs. On 1080 rows, the chunk at y = 500 reports
    // lrint(100 × 501 / 1080) = 46, and the last reports 93.
    for (int32_t y = 0; y < job.Height; y += kProgressRows) {
        if (aOptions.OnRunningProgress)
            aOptions.OnRunningProgress(caption, static_cast<uint8_t>(std::lrint(100.0 * (y + 1) / job.Height)), nullptr);
        // The last chunk is clamped to the height, e.g. rows 1000 to 1080.
        const int32_t y1 = std::min(job.Height, y + kProgressRows);
        // Any method other than median averages; BuildBackground has already rejected everything
        // but these two.
        if (aMethod == TBGSMethod::bmMedian)
            bgs::MedianRows(job, y, y1);
        else
            bgs::AverageRows(job, y, y1);
    }
    // An empty caption at 0 ends the progress display.
    if (aOptions.OnRunningProgress)
        aOptions.OnRunningProgress(QString(), 0, nullptr);
}

} // namespace

// If sysconf cannot report memory, 1 GiB is assumed. A 16 GiB machine gets a 4 GiB budget.
int64_t DefaultMemoryBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return int64_t(1) << 30;
    return static_cast<int64_t>(pages) * pageSize / 4;
}

const char* EngineName(TBgsEngine aEngine)
{
    switch (aEngine) {
    case TBgsEngine::Memory:
        return "in memory";
    case TBgsEngine::Bounded:
        return "bounded";
    default:
        // Auto and any value outside the enum both print as "auto".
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
    // Only the first frame of a fresh pass defines the layout, size and coverage that every later
    // step uses.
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
    // Coverage() describes the frame Next() just returned, so this tests only the first frame.
    const bool coverage = aSource.Coverage() != nullptr;

    TBgsEngine engine = aOptions.Engine;
    // Auto keeps frames in memory only when the count is known, there is no coverage, and the
    // announced frames plus the background fit. For example, 100 frames of 8 MiB need 808 MiB,
    // which fits a 1 GiB budget.
    if (engine == TBgsEngine::Auto)
        engine = expected > 0 && !coverage && (expected + 1) * frameBytes <= budget ? TBgsEngine::Memory
                                                                                  : TBgsEngine::Bounded;
    if (engine == TBgsEngine::Memory) {
        std::vector<std::unique_ptr<TBitmap>> frames;
        // A forced Memory engine reads without a limit. An Auto choice keeps the budget as its
        // limit, since the source may yield more frames than it announced.
        const int64_t limit = aOptions.Engine == TBgsEngine::Memory ? 0 : budget;
        // The first frame is already read, so only the rest are reserved.
        if (expected > 1)
            aSource.Reserve(expected - 1);
        if (ReadAll(aSource, *first, limit, frames)) {
            log(QStringLiteral("Background engine: in memory, %1 frames, %2 MiB")
                    .arg(frames.size()).arg(MiB((static_cast<int64_t>(frames.size()) + 1) * frameBytes), 0, 'f', 1));
            BuildInMemory(frames, layout, aMethod, aOptions, aBackground);
            report.Ok = true;
            report.Engine = TBgsEngine::Memory;
            report.Frames = static_cast<int64_t>(frames.size());
            report.Passes = 1;
            report.PlannedBytes = (report.Frames + 1) * frameBytes;
            return report;
        }
        log(QStringLiteral("Background engine: more frames than announced do not fit %1 MiB; counting instead")
                .arg(MiB(budget), 0, 'f', 1));
        // ReadAll consumed the pass, so the bounded engine must rewind and take a new first frame.
        first = nullptr; // the bounded engine starts over
        engine = TBgsEngine::Bounded;
    }

    const TBitmap* shape = first;
    if (!shape) {
        // A source that cannot be rewound fails here only when the in-memory attempt already read
        // it.
        shape = aSource.Rewind() ? aSource.Next() : nullptr;
        if (!shape) {
            report.Error = QStringLiteral("the frames cannot be read again");
            return report;
        }
        first = shape;
    }
    const bgsb::TBoundedPlan plan =
        bgsb::PlanBounded(aMethod, layout, shape->Width(), shape->Height(), expected, coverage, budget);
    // Zero bands means the budget cannot hold even one band of these frames.
    if (plan.Bands == 0) {
        report.Error = QStringLiteral("a memory budget of %1 MiB is too small for frames of %2 x %3")
                           .arg(MiB(budget), 0, 'f', 1).arg(shape->Width()).arg(shape->Height());
        return report;
    }
    log(QStringLiteral("Background engine: bounded, %1 band(s) of %2 rows, %3 frames counted at once, %4 MiB of %5 MiB")
            .arg(plan.Bands).arg(plan.BandRows).arg(plan.Batch)
            .arg(MiB(plan.Bytes), 0, 'f', 1).arg(MiB(budget), 0, 'f', 1));
    bgsb::TBoundedEngine bounded(aSource, aMethod, plan, aOptions.Threads, aOptions.Isa,
                                 {aOptions.OnRunningProgress, aOptions.OnOutputLogInfo});
    report.Engine = TBgsEngine::Bounded;
    report.Bands = plan.Bands;
    report.Batch = plan.Batch;
    report.PlannedBytes = plan.Bytes;
    // Passes and Frames are read after Run; Frames is clamped so the report never shows a negative
    // count.
    report.Ok = bounded.Run(first, aBackground);
    report.Passes = bounded.Passes();
    report.Frames = std::max<int64_t>(0, bounded.Frames());
    report.Error = bounded.Error();
    log(QStringLiteral("Background engine: bounded, %1 frames, %2 pass(es) over the frames")
            .arg(report.Frames).arg(report.Passes));
    return report;
}
