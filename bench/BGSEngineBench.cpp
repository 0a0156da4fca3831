// The background engine against a plain read of the same frame bytes, in one run.
// Every case (size, frame count, threads) times Median and Average (the engine driven in
// the builder's bands); each iteration first reads every frame byte once (the floor any
// build must pay) and then runs the engine, so every repetition carries its own ratio
// x_read = engine / read under the same machine load. At the end a table gives the median
// of those ratios per case and their range (from the aggregates when repetitions are
// reported that way), from wall time and from the process's processor time: on a shared
// machine the second is the steadier one.
#include "Bitmap.h"
#include "RastBGSIsa.h"
#include "RastBGSKernel.h"
#include "RastBGSWorkers.h"

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// 64: the most the median's selection networks take; 128 the most whose rows go through a
// tile, 129 the first counted bit-sliced with AVX-512; 795 and 1000 only in the small size.
constexpr int kFrameCounts[] = {5, 25, 64, 65, 101, 128, 129, 255, 795, 1000};
constexpr int kThreadCounts[] = {1, 2};
constexpr int32_t kProgressRows = 100; // the builder's median band
bgs::TIsa gIsa = bgs::TIsa::Auto;      // --isa=sse2|avx2|avx512 times a lower tier of the dispatch

struct TSize {
    int32_t Width;
    int32_t Height;
    int MaxFrames; // what memory holds at this size
};
constexpr TSize kSizes[] = {{1920, 1080, 255}, {640, 480, 1000}};

// MaxFrames frames of one size, BGRA, filled with noise; made on first use. Each is
// a bitmap of its own, allocated as the builder's store allocates its frames.
class TFrameSet {
public:
    explicit TFrameSet(TSize aSize) : FSize(aSize), FFrames(aSize.MaxFrames), FDst(aSize.Width, aSize.Height) {
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (TBitmap& frame : FFrames) {
            frame.SetSize(aSize.Width, aSize.Height);
            uint8_t* pixels = frame.ScanLine(0);
            const size_t bytes = static_cast<size_t>(frame.Pitch()) * aSize.Height;
            for (size_t i = 0; i + 8 <= bytes; i += 8) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                memcpy(pixels + i, &state, 8);
            }
        }
    }

    bgs::TBuildJob Job(int aFrames, int aThreads) {
        bgs::TBuildJob job;
        job.Layout = bgs::TLayout::Bgra32;
        job.Width = FSize.Width;
        job.Height = FSize.Height;
        for (int i = 0; i < aFrames; ++i) {
            job.FrameScan0.push_back(FFrames[i].ScanLine(0));
            job.FramePitch.push_back(FFrames[i].Pitch());
        }
        job.DstScan0 = FDst.ScanLine(0);
        job.DstPitch = FDst.Pitch();
        job.Threads = aThreads;
        job.Isa = gIsa;
        return job;
    }

private:
    TSize FSize;
    std::vector<TBitmap> FFrames;
    TBitmap FDst;
};

TFrameSet& Frames(TSize aSize) {
    static std::map<int64_t, std::unique_ptr<TFrameSet>> sets;
    std::unique_ptr<TFrameSet>& set = sets[int64_t(aSize.Width) << 32 | aSize.Height];
    if (!set) set = std::make_unique<TFrameSet>(aSize);
    return *set;
}

// ORs the 64 bytes at aLine into aAcc: a load the compiler cannot drop.
inline void OrLine(__m128i* aAcc, const uint8_t* aLine) {
    for (int k = 0; k < 4; ++k)
        aAcc[k] = _mm_or_si128(aAcc[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(aLine) + k));
}

inline void KeepLines(const __m128i* aAcc) {
    __m128i all = _mm_or_si128(_mm_or_si128(aAcc[0], aAcc[1]), _mm_or_si128(aAcc[2], aAcc[3]));
    benchmark::DoNotOptimize(all);
}

// Loads every byte of every frame once, rows split across threads as the engine
// splits them, each frame's rows read front to back.
void PlainRead(const bgs::TBuildJob& aJob) {
    const size_t rowBytes = static_cast<size_t>(aJob.Width) * 4;
    bgs::ParallelFor(aJob.Height, aJob.Threads, [&](int32_t aFirst, int32_t aLast) {
        __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
        for (int32_t i = 0; i < aJob.Used(); ++i) {
            const uint8_t* p = aJob.FrameScan0[i] + static_cast<size_t>(aFirst) * aJob.FramePitch[i];
            const uint8_t* end = p + static_cast<size_t>(aLast - aFirst) * rowBytes;
            for (; p + 64 <= end; p += 64)
                OrLine(acc, p);
        }
        KeepLines(acc);
    });
}

// Loads every byte of every frame once in the median's order past 64 frames, rows split
// across threads as the engine splits them: row by row, a run of every frame's row in
// turn (the runs the median copies into its tile, the next frame's run asked for ahead);
// past 128 frames, with no tile, 64-byte strips of every frame in turn (the AVX-512
// median's, each frame's strip two ahead asked for). Against PlainRead: what reading the
// frames side by side costs before anything is counted.
void MedianOrderRead(const bgs::TBuildJob& aJob) {
    const int64_t rowBytes = int64_t(aJob.Width) * 4;
    const int64_t tileRun = bgs::detail::RadixRowRun(aJob.Used(), rowBytes, 64);
    const int64_t run = tileRun > 0 ? tileRun : 64;
    bgs::ParallelFor(aJob.Height, aJob.Threads, [&](int32_t aFirst, int32_t aLast) {
        __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
        for (int32_t y = aFirst; y < aLast; ++y)
            for (int64_t x = 0; x < rowBytes; x += run) {
                const int64_t start = std::min(x, rowBytes - run);
                for (int32_t i = 0; i < aJob.Used(); ++i) {
                    const uint8_t* p = aJob.FrameScan0[i] + int64_t(y) * aJob.FramePitch[i] + start;
                    if (tileRun == 0)
                        __builtin_prefetch(p + 2 * run, 0, 2);
                    else if (i + 1 < aJob.Used())
                        for (int64_t line = 0; line < run; line += 64)
                            __builtin_prefetch(aJob.FrameScan0[i + 1] + int64_t(y) * aJob.FramePitch[i + 1] + start + line,
                                               0, 3);
                    for (int64_t b = 0; b < run; b += 64)
                        OrLine(acc, p + b);
                }
            }
        KeepLines(acc);
    });
}

// The builder's band structure: 100-row bands for the median, one band per frame
// for the average.
void Median(const bgs::TBuildJob& aJob) {
    for (int32_t y = 0; y < aJob.Height; y += kProgressRows)
        bgs::MedianRows(aJob, y, std::min(aJob.Height, y + kProgressRows));
}

void Average(const bgs::TBuildJob& aJob) {
    const int32_t used = aJob.Used();
    for (int32_t k = 0; k < used; ++k)
        bgs::AverageRows(aJob, int32_t(int64_t(aJob.Height) * k / used),
                         int32_t(int64_t(aJob.Height) * (k + 1) / used));
}

// Processor time of the whole process, the engine's workers included.
double ProcessSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string CaseName(TSize aSize, int aFrames, int aThreads) {
    return std::to_string(aSize.Width) + "x" + std::to_string(aSize.Height) +
           "/N:" + std::to_string(aFrames) + "/threads:" + std::to_string(aThreads);
}

void Register(const char* aKind, void (*aRun)(const bgs::TBuildJob&), TSize aSize, int aFrames,
              int aThreads) {
    benchmark::RegisterBenchmark((std::string(aKind) + "/" + CaseName(aSize, aFrames, aThreads)).c_str(),
                                 [=](benchmark::State& state) {
                                     using TClock = std::chrono::steady_clock;
                                     const bgs::TBuildJob job = Frames(aSize).Job(aFrames, aThreads);
                                     aRun(job); // warm: pages touched, workers started
                                     PlainRead(job);
                                     double readSeconds = 0, runSeconds = 0, readCpu = 0, runCpu = 0;
                                     for (auto _ : state) {
                                         const double c0 = ProcessSeconds();
                                         const auto t0 = TClock::now();
                                         PlainRead(job);
                                         const auto t1 = TClock::now();
                                         const double c1 = ProcessSeconds();
                                         aRun(job);
                                         const auto t2 = TClock::now();
                                         const double c2 = ProcessSeconds();
                                         readSeconds += std::chrono::duration<double>(t1 - t0).count();
                                         runSeconds += std::chrono::duration<double>(t2 - t1).count();
                                         readCpu += c1 - c0;
                                         runCpu += c2 - c1;
                                         state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
                                     }
                                     state.counters["read_ms"] =
                                         benchmark::Counter(readSeconds * 1e3 / double(state.iterations()));
                                     state.counters["x_read"] = benchmark::Counter(runSeconds / readSeconds);
                                     state.counters["x_read_cpu"] = benchmark::Counter(runCpu / readCpu);
                                     state.SetBytesProcessed(state.iterations() * int64_t(aSize.Width) *
                                                             aSize.Height * 4 * aFrames);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// Console output as usual; keeps every repetition's ratios to the read (wall and
// processor time), and the median aggregates when the library reports them.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& aRuns) override {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run& run : aRuns)
            for (const char* counter : {"x_read", "x_read_cpu"}) {
                if (run.error_occurred) continue;
                auto ratio = run.counters.find(counter);
                if (ratio == run.counters.end()) continue;
                TCase& c = FCases[std::string(counter) + " " + run.run_name.function_name];
                if (run.run_type == Run::RT_Iteration)
                    c.Ratios.push_back(ratio->second.value);
                else if (run.aggregate_name == "median")
                    c.Aggregate[1] = ratio->second.value;
                else if (run.aggregate_name == "min")
                    c.Aggregate[0] = ratio->second.value;
                else if (run.aggregate_name == "max")
                    c.Aggregate[2] = ratio->second.value;
            }
    }

    void PrintRatios() const {
        std::printf("\n%-30s %20s %20s %20s %20s %20s\n(engine / read in the same repetition: median [min-max] "
                    "over repetitions; wall time, then processor time; order: the frames read in the median's "
                    "order)\n",
                    "case", "median/read", "cpu", "average/read", "cpu", "order/read");
        for (const TSize& size : kSizes)
            for (int frames : kFrameCounts)
                for (int threads : kThreadCounts) {
                    const std::string name = CaseName(size, frames, threads);
                    const TRange median = Ratio("x_read Median/" + name), average = Ratio("x_read Average/" + name);
                    if (median.Mid <= 0 && average.Mid <= 0) continue;
                    std::printf("%-30s %20s %20s %20s %20s %20s\n", name.c_str(), Text(median).c_str(),
                                Text(Ratio("x_read_cpu Median/" + name)).c_str(), Text(average).c_str(),
                                Text(Ratio("x_read_cpu Average/" + name)).c_str(),
                                Text(Ratio("x_read MedianOrderRead/" + name)).c_str());
                }
    }

private:
    struct TRange {
        double Low = -1, Mid = -1, High = -1;
    };
    struct TCase {
        std::vector<double> Ratios;
        double Aggregate[3] = {-1, -1, -1}; // min, median, max
    };

    static std::string Text(const TRange& r) {
        if (r.Mid <= 0) return "-";
        char text[64];
        std::snprintf(text, sizeof text, "%.2f [%.2f-%.2f]", r.Mid, r.Low, r.High);
        return text;
    }

    TRange Ratio(const std::string& aName) const {
        auto it = FCases.find(aName);
        if (it == FCases.end()) return {};
        const double* a = it->second.Aggregate;
        if (a[1] > 0) return {a[0], a[1], a[2]};
        std::vector<double> r = it->second.Ratios;
        if (r.empty()) return {};
        std::sort(r.begin(), r.end());
        return {r.front(), r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2, r.back()};
    }
    std::map<std::string, TCase> FCases;
};

} // namespace

// Takes --isa=NAME out of the arguments; false for a name this processor cannot run.
bool TakeIsaArgument(int& argc, char** argv) {
    int kept = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--isa=", 0) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string name = arg.substr(6);
        gIsa = name == "sse2"     ? bgs::TIsa::Sse2
               : name == "avx2"   ? bgs::TIsa::Avx2
               : name == "avx512" ? bgs::TIsa::Avx512
                                  : bgs::TIsa::Auto;
        ok = gIsa != bgs::TIsa::Auto && bgs::IsaSupported(gIsa);
    }
    argc = kept;
    return ok;
}

int main(int argc, char** argv) {
    if (!TakeIsaArgument(argc, argv)) {
        std::fprintf(stderr,
                     "bgs_engine_bench: --isa takes sse2, avx2 or avx512, and this processor must have it\n");
        return 1;
    }
    for (const TSize& size : kSizes)
        for (int frames : kFrameCounts)
            for (int threads : kThreadCounts) {
                if (frames > size.MaxFrames) continue;
                Register("Median", &Median, size, frames, threads);
                Register("Average", &Average, size, frames, threads);
                if (frames > 64) Register("MedianOrderRead", &MedianOrderRead, size, frames, threads);
            }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("Engine instruction set: %s, hardware threads: %d\n", bgs::IsaName(gIsa),
                bgs::HardwareThreads());
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
