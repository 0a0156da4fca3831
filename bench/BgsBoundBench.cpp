// The bounded engine's cost per frame at 1920 x 1080 BGRA against a plain read of the
// same frame, in paired rounds (read, count, read, count ...) of one run; then whole
// builds of 300 and 3,000 frames with their peak memory.
//   bgs_bound_bench [--rounds=N] [--memory=MiB] [--builds] plus Google Benchmark flags
#include "BgsBatch.h"
#include "BgsBitmapSource.h"
#include "BgsBoundEngine.h"
#include "BgsBuild.h"
#include "BgsCounts.h"
#include "RastBGSWorkers.h"

#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
// More distinct frames than the last-level cache holds, so both sides read memory.
constexpr int kPoolFrames = 96;
// The clip the counting is planned for: known length, within 16-bit counts.
constexpr int64_t kClipFrames = 3000;
int gRounds = 9;
int64_t gBudget = 0;
bool gBuilds = false;

// A still scene with noise and, now and then, something passing: what a fixed camera sees.
class TPool {
public:
    TPool()
    {
        std::vector<uint8_t> scene(static_cast<size_t>(kWidth) * kHeight * 4);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        auto next = [&] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        for (size_t i = 0; i < scene.size(); ++i)
            scene[i] = static_cast<uint8_t>((i / 4 % kWidth + i / 4 / kWidth) / 12 + (i & 3) * 40);
        FFrames.resize(kPoolFrames);
        for (TBitmap& frame : FFrames) {
            frame.SetSize(kWidth, kHeight);
            for (int32_t y = 0; y < kHeight; ++y) {
                uint8_t* row = frame.ScanLine(y);
                const uint8_t* src = scene.data() + static_cast<size_t>(y) * kWidth * 4;
                for (int32_t b = 0; b < kWidth * 4; b += 8) {
                    const uint64_t r = next();
                    for (int k = 0; k < 8; ++k) {
                        const int noise = static_cast<int>((r >> (k * 8)) & 7) - 3;
                        row[b + k] = static_cast<uint8_t>(std::clamp(src[b + k] + noise, 0, 255));
                    }
                    row[b + 3] = row[b + 7] = 0xFF;
                }
            }
        }
    }
    const TBitmap& Frame(int64_t i) const { return FFrames[i % kPoolFrames]; }
    std::vector<const TBitmap*> Cycle(int64_t aCount) const
    {
        std::vector<const TBitmap*> frames;
        for (int64_t i = 0; i < aCount; ++i)
            frames.push_back(&Frame(i));
        return frames;
    }

private:
    std::vector<TBitmap> FFrames;
};

TPool& Pool()
{
    static TPool pool;
    return pool;
}

void PlainRead(const TBitmap& aFrame)
{
    const size_t rowBytes = static_cast<size_t>(kWidth) * 4;
    bgs::ParallelFor(kHeight, 0, [&](int32_t aFirst, int32_t aLast) {
        __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
        for (int32_t y = aFirst; y < aLast; ++y) {
            const uint8_t* p = aFrame.ScanLine(y);
            for (size_t x = 0; x + 64 <= rowBytes; x += 64)
                for (int k = 0; k < 4; ++k)
                    acc[k] = _mm_or_si128(acc[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x) + k));
        }
        __m128i all = _mm_or_si128(_mm_or_si128(acc[0], acc[1]), _mm_or_si128(acc[2], acc[3]));
        benchmark::DoNotOptimize(all);
    });
}

bgsb::TBoundedPlan PlanOf(TBGSMethod aMethod)
{
    const int64_t budget = gBudget > 0 ? gBudget : DefaultMemoryBudget();
    return bgsb::PlanBounded(aMethod, bgs::TLayout::Bgra32, kWidth, kHeight, kClipFrames, false, budget);
}

// Every iteration handles a whole batch of frames (a count's iteration then ends with
// the batch counted); times are compared per frame.
void BM_Read(benchmark::State& state)
{
    const int32_t frames = 32;
    int64_t i = 0;
    for (auto _ : state)
        for (int32_t k = 0; k < frames; ++k)
            PlainRead(Pool().Frame(i++));
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["frames"] = frames;
}

// Counting as the engine does it with a source that hands its frames over: each frame
// counted where it is once the batch is full. Argument 2: the median over copies in the
// batch, the way for sources that keep their frames.
void BM_Count(benchmark::State& state)
{
    const bool copied = state.range(0) == 2;
    const auto method = copied ? TBGSMethod::bmMedian : static_cast<TBGSMethod>(state.range(0));
    const bgsb::TBoundedPlan plan = PlanOf(method);
    const int32_t frames = plan.Batch;
    bgsb::TBgsCounts counts(method, bgs::TLayout::Bgra32, kWidth, plan.BandRows, plan.WideCounts);
    bgsb::TBgsBatch batch(bgs::TLayout::Bgra32, kWidth, 0, plan.BandRows, plan.Batch);
    if (method == TBGSMethod::bmMedian) {
        std::vector<uint8_t> estimate(bgsb::TBgsBatch::PaddedLanes(bgs::TLayout::Bgra32, kWidth, plan.BandRows));
        for (int32_t y = 0; y < plan.BandRows; ++y)
            std::memcpy(estimate.data() + static_cast<size_t>(y) * kWidth * 4, Pool().Frame(0).ScanLine(y), kWidth * 4);
        counts.PlanAround(estimate.data());
    }
    if (copied) { // the copies' storage is made once, as in a build's first batch
        for (int32_t k = 0; k < frames; ++k)
            batch.Add(Pool().Frame(k), nullptr, 0);
        batch.Clear();
    }
    int64_t i = 0;
    for (auto _ : state)
        for (int32_t k = 0; k < frames; ++k) {
            const TBitmap& frame = Pool().Frame(i++);
            if (copied || !batch.AddInPlace(frame, nullptr, 0))
                batch.Add(frame, nullptr, 0);
            if (batch.Full()) {
                counts.Add(batch, 0, bgs::TIsa::Auto);
                batch.Clear();
            }
        }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["frames"] = frames;
    state.counters["bands"] = plan.Bands;
    state.counters["MiB"] = static_cast<double>(plan.Bytes) / (1 << 20);
}

// Remembers the time per frame of every run, by name and round.
class TPairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& aRuns) override
    {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run& run : aRuns)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                FTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime() / run.counters.at("frames").value);
    }
    void PrintRatio(const std::string& aCount, const std::string& aRead) const
    {
        auto c = FTimes.find(aCount), r = FTimes.find(aRead);
        if (c == FTimes.end() || r == FTimes.end())
            return;
        std::vector<double> ratios;
        for (size_t i = 0; i < std::min(c->second.size(), r->second.size()); ++i)
            ratios.push_back(c->second[i] / r->second[i]);
        if (ratios.empty())
            return;
        std::sort(ratios.begin(), ratios.end());
        std::printf("%-28s / %-10s: median %.2f, range %.2f .. %.2f over %zu pairs\n", aCount.c_str(), aRead.c_str(),
                    ratios[ratios.size() / 2], ratios.front(), ratios.back(), ratios.size());
    }

private:
    std::map<std::string, std::vector<double>> FTimes;
};

long PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Whole builds through the chooser, forced bounded; the source cycles the pool.
void RunBuilds()
{
    std::printf("\nWhole bounded median builds, 1920 x 1080 BGRA (pool frames in memory: %ld MiB peak so far)\n",
                PeakRssMiB());
    for (int64_t frames : {300, 3000}) {
        TBgsBitmapSource source(Pool().Cycle(frames));
        TBgsBuildOptions options;
        options.Engine = TBgsEngine::Bounded;
        options.MemoryBudget = gBudget;
        TBitmap out;
        const auto start = std::chrono::steady_clock::now();
        const TBgsBuildReport report = BuildBackground(source, TBGSMethod::bmMedian, options, out);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%5lld frames: %s, %d band(s), batch %d, %d pass(es), planned %.0f MiB, %.2f ms/frame, "
                    "process peak %ld MiB\n",
                    static_cast<long long>(frames), report.Ok ? "ok" : qPrintable(report.Error), report.Bands,
                    report.Batch, report.Passes, static_cast<double>(report.PlannedBytes) / (1 << 20),
                    1000.0 * seconds / static_cast<double>(frames * std::max(1, report.Passes)), PeakRssMiB());
    }
}

bool TakeArguments(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rounds=", 0) == 0)
            gRounds = std::max(1, std::stoi(arg.substr(9)));
        else if (arg.rfind("--memory=", 0) == 0)
            gBudget = std::stoll(arg.substr(9)) << 20;
        else if (arg == "--builds")
            gBuilds = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TakeArguments(argc, argv);
    benchmark::RegisterBenchmark("Read", &BM_Read)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
    benchmark::RegisterBenchmark("Count/median", &BM_Count)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
    benchmark::RegisterBenchmark("Count/median-copied", &BM_Count)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
    benchmark::RegisterBenchmark("Count/average", &BM_Count)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Pool();
    std::printf("Count kernels: %s, hardware threads: %d\n", bgs::IsaName(bgs::TIsa::Auto), bgs::HardwareThreads());
    TPairReporter reporter;
    for (int round = 0; round < gRounds; ++round)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nPer frame, paired rounds:\n");
    reporter.PrintRatio("Count/median", "Read");
    reporter.PrintRatio("Count/average", "Read");
    reporter.PrintRatio("Count/median-copied", "Read");
    if (gBuilds)
        RunBuilds();
    benchmark::Shutdown();
    return 0;
}
