// numpy frames through the in-memory kernels, band by band, progress between bands.
#include "StackBuild.h"

#include "BgsBuild.h"
#include "Methods.h"
#include "RastBGSKernel.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace pyb {

namespace {

// Rows built between reports on the in-place path; a height of 200 reports 64/200, 128/200,
// 192/200 and then 200/200.
constexpr int32_t kReportRows = 64;
// Frames whose rows are not packed are copied this many bytes at a time, all frames together.
constexpr int64_t kGatherBytes = int64_t(64) << 20;

// FramePitch holds int32_t, so a stride outside that range sends the frames down the gathering
// path instead.
bool PitchFits(ptrdiff_t aPitch) { return aPitch > INT_MIN && aPitch < INT_MAX; }

} // namespace

bool BuildArrayFrames(const TArrayFrames& aFrames, TBGSMethod aMethod, int32_t aThreads, const TReport& aReport,
                      uint8_t* aDst)
{
    const TFrameShape& shape = aFrames.Shape;
    const std::string stage = MethodName(aMethod);
    bgs::TBuildJob job;
    job.Layout = bgs::TLayout::Gray8;
    // Width is the row's byte count under a Gray8 layout, so the kernels treat every byte of a row
    // as a value of its own, whatever the channel count.
    job.Width = shape.RowBytes();
    job.Threads = aThreads;
    job.DstPitch = shape.RowBytes();
    // In place, the kernels read the numpy buffers directly with no copy; any frame whose pitch
    // does not fit in int32 turns this off for all frames.
    const bool inPlace = aFrames.RowsPacked() &&
                         std::all_of(aFrames.Frames.begin(), aFrames.Frames.end(),
                                     [](const TFrameView& f) { return PitchFits(f.Row); });
    if (inPlace) {
        job.Height = shape.Height;
        job.DstScan0 = aDst;
        for (const TFrameView& f : aFrames.Frames) {
            job.FrameScan0.push_back(f.Data);
            job.FramePitch.push_back(static_cast<int32_t>(f.Row));
        }
        for (int32_t y = 0; y < shape.Height; y += kReportRows) {
            const int32_t y1 = std::min(shape.Height, y + kReportRows);
            BuildRows(job, aMethod, y, y1);
            if (aReport && !aReport(stage, static_cast<double>(y1) / shape.Height))
                return false;
        }
        return true;
    }
    const int64_t n = static_cast<int64_t>(aFrames.Frames.size());
    const int64_t frameRowBytes = n * shape.RowBytes();
    // Band height is the number of rows of all frames that fit in 64 MiB, at least one row and at
    // most the whole height; 10 frames with rows of 4000 bytes give 67108864 / 40000 = 1677 rows.
    const int32_t band = static_cast<int32_t>(std::clamp<int64_t>(kGatherBytes / frameRowBytes, 1, shape.Height));
    std::unique_ptr<uint8_t[]> rows(new uint8_t[band * frameRowBytes]);
    for (int64_t i = 0; i < n; ++i) {
        // Each frame gets its own band-sized slice of the one buffer, with packed rows of
        // RowBytes.
        job.FrameScan0.push_back(rows.get() + i * band * shape.RowBytes());
        job.FramePitch.push_back(shape.RowBytes());
    }
    for (int32_t y = 0; y < shape.Height; y += band) {
        const int32_t y1 = std::min(shape.Height, y + band);
        for (int64_t i = 0; i < n; ++i)
            aFrames.Frames[i].CopyRows(shape, y, y1, const_cast<uint8_t*>(job.FrameScan0[i]));
        job.Height = y1 - y;
        // The job's frames hold only this band, so the destination moves to row y and rows 0 to y1
        // - y of the job are built.
        job.DstScan0 = aDst + static_cast<ptrdiff_t>(y) * shape.RowBytes();
        BuildRows(job, aMethod, 0, y1 - y);
        // A false report stops after the current band, and the rows already written stay in aDst.
        if (aReport && !aReport(stage, static_cast<double>(y1) / shape.Height))
            return false;
    }
    return true;
}

} // namespace pyb
