// Alignment of a hand-held burst of 10 frames of 4000 x 3000, then the median of the aligned
// frames, beside the plain median of the same frames unaligned (the build alignment adds to).
// Counters split the alignment into features, refinement and warp (processor seconds summed
// over frames), give the processor time of the whole (cpu_s: on an idle 2-core machine the
// wall time is at least half of it) and the wall time per frame.
#include "AlignCv.h"
#include "AlignFrames.h"
#include "RastBGSKernel.h"
#include "SyntheticBurst.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>

namespace {

const cv::Size kFrame(4000, 3000);
const cv::Size kScene(5000, 3750);
constexpr int kFrames = 10;

const std::vector<std::unique_ptr<TBitmap>>& Burst()
{
    static const std::vector<std::unique_ptr<TBitmap>> burst = [] {
        const cv::Mat scene = MakeScene(kScene, QString(), 7);
        std::mt19937 rng(3);
        std::vector<std::unique_ptr<TBitmap>> frames;
        for (const TBurstFrame& f : MakeBurst(TAlignModel::Homography, kFrames, kFrames / 2, kFrame, kScene,
                                              TMotionRange(), rng))
            frames.push_back(RenderFrame(scene, f, kFrame));
        return frames;
    }();
    return burst;
}

void Median(const std::vector<std::unique_ptr<TBitmap>>& aFrames, TBitmap& aDst)
{
    bgs::TBuildJob job;
    for (const auto& f : aFrames)
        if (f) {
            job.FrameScan0.push_back(f->ScanLine(0));
            job.FramePitch.push_back(f->Pitch());
            job.Width = f->Width();
            job.Height = f->Height();
        }
    aDst.SetSize(job.Width, job.Height);
    job.DstScan0 = aDst.ScanLine(0);
    job.DstPitch = aDst.Pitch();
    bgs::MedianRows(job, 0, job.Height);
}

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double Since(std::chrono::steady_clock::time_point aStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - aStart).count();
}

void BM_AlignedMedian(benchmark::State& aState)
{
    const auto& burst = Burst();
    TBitmap background;
    double features = 0, refine = 0, warp = 0, align = 0, median = 0, cpu = 0;
    int used = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        std::vector<std::unique_ptr<TBitmap>> frames;
        for (const auto& f : burst) {
            frames.push_back(std::make_unique<TBitmap>());
            frames.back()->Assign(f.get());
        }
        aState.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        const TAlignReport report = AlignFrames(frames, {}, TAlignOptions());
        align += Since(start);
        start = std::chrono::steady_clock::now();
        Median(frames, background);
        median += Since(start);
        cpu += ProcessCpuSeconds() - cpuStart;
        features += report.FeatureSeconds;
        refine += report.RefineSeconds;
        warp += report.WarpSeconds;
        used = report.Used;
        aState.PauseTiming();
        frames.clear();
        aState.ResumeTiming();
    }
    const double n = double(aState.iterations());
    aState.counters["features_s"] = features / n;
    aState.counters["refine_s"] = refine / n;
    aState.counters["warp_s"] = warp / n;
    aState.counters["align_s"] = align / n;
    aState.counters["median_s"] = median / n;
    aState.counters["cpu_s"] = cpu / n;
    aState.counters["per_frame_s"] = (align + median) / n / kFrames;
    aState.counters["used"] = used;
}
BENCHMARK(BM_AlignedMedian)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PlainMedian(benchmark::State& aState)
{
    const auto& burst = Burst();
    TBitmap background;
    for (auto _ : aState)
        Median(burst, background);
}
BENCHMARK(BM_PlainMedian)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
