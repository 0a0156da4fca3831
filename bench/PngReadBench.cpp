// Decoding PNG frames: the fast reader against libspng's path (both into the same reused
// bitmap), for the files named on the command line; a run's time covers every file once.
// "paired" decodes every file through libspng and then through the fast reader in each
// iteration, so each repetition carries its own ratio; the end prints their median and range.
#include "Bitmap.h"
#include "PngCodec.h"
#include "PngFastRead.h"
#include "PngUnfilter.h"

#include <QFile>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using TReadProc = std::function<bool(QIODevice&, TBitmap&)>;
using TClock = std::chrono::steady_clock;

std::vector<QString> gFiles;

// Every file once; false when a reader declines one.
bool DecodeAll(const TReadProc& aRead, TBitmap& aBitmap)
{
    for (const QString& name : gFiles) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly) || !aRead(file, aBitmap))
            return false;
    }
    return true;
}

const TReadProc kFast = [](QIODevice& aFile, TBitmap& aBmp) { return PngFastRead::Read(aFile, aBmp); };
const TReadProc kLibspng = [](QIODevice& aFile, TBitmap& aBmp) { return PngCodec::ReadWithLibspng(aFile, aBmp); };

void Decode(benchmark::State& aState, const TReadProc* aRead)
{
    TBitmap bitmap;
    for (auto _ : aState)
        if (!DecodeAll(*aRead, bitmap))
            aState.SkipWithError("a file was declined");
    aState.SetItemsProcessed(aState.iterations() * int64_t(gFiles.size()));
}

double Seconds(TClock::duration aTime) { return std::chrono::duration<double>(aTime).count(); }

void Paired(benchmark::State& aState)
{
    TBitmap bitmap;
    double fastSeconds = 0, spngSeconds = 0;
    for (auto _ : aState) {
        const auto t0 = TClock::now();
        const bool spngOk = DecodeAll(kLibspng, bitmap);
        const auto t1 = TClock::now();
        const bool fastOk = DecodeAll(kFast, bitmap);
        const auto t2 = TClock::now();
        if (!spngOk || !fastOk)
            aState.SkipWithError("a file was declined");
        spngSeconds += Seconds(t1 - t0);
        fastSeconds += Seconds(t2 - t1);
        aState.SetIterationTime(Seconds(t2 - t1));
    }
    const double frames = double(gFiles.size()) * double(aState.iterations());
    aState.counters["fast_ms"] = fastSeconds * 1e3 / frames;
    aState.counters["libspng_ms"] = spngSeconds * 1e3 / frames;
    aState.counters["x_fast"] = spngSeconds / fastSeconds; // how many times faster
}

// Console output as usual, and every repetition's libspng / fast ratio kept for the summary.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& aRuns) override
    {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run& run : aRuns) {
            const auto ratio = run.counters.find("x_fast");
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && ratio != run.counters.end())
                FRatios.push_back(ratio->second.value);
        }
    }
    void PrintRatios() const
    {
        if (FRatios.empty())
            return;
        std::vector<double> r = FRatios;
        std::sort(r.begin(), r.end());
        const double median = r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
        std::printf("\nlibspng time / fast reader time, paired in each repetition: median %.2f [%.2f-%.2f] over %zu\n",
                    median, r.front(), r.back(), r.size());
    }

private:
    std::vector<double> FRatios;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        gFiles.push_back(QString::fromLocal8Bit(argv[i]));
    if (gFiles.empty()) {
        std::fprintf(stderr, "usage: png_read_bench [benchmark options] FILE.png...\n");
        return 2;
    }
    std::printf("Unfilter kernels: %s, files: %zu\n", PngUnfilter::Best().Name, gFiles.size());
    benchmark::RegisterBenchmark("fast", Decode, &kFast)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("libspng", Decode, &kLibspng)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("paired", Paired)->Unit(benchmark::kMillisecond)->UseManualTime();
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
