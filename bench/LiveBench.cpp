// The live library's costs, in paired runs (median and range, never a best-of):
//   live_bench plate [RUNS]     one 1080p plate from 60 and 600 samples, in memory and from the
//                               ring file, against decoding one second (25 frames) of the stream;
//                               and the ring's memory against N x width x height x 1.5
//   live_bench age URL [SECONDS] [SAMPLE]
//                               how old the sampled frames are (newest-frame sampler) on a stream
#include "BgsBuild.h"
#include "LiveFollow.h"
#include "LiveRing.h"
#include "Math2dModules.h"
#include "RastModules.h"
#include "UtilityModules.h"
#include "VideoStream.h"
#include "VideoTestEncoder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Seconds elapsed on the steady clock since aStart, as a double, so short runs keep their
// fractions.
double Since(TClock::time_point aStart) { return std::chrono::duration<double>(TClock::now() - aStart).count(); }

// Takes its values by copy so the sort leaves the caller's series alone; returns the upper middle
// for an even count (4 values give index 2) and 0 for none.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Sorts its own copy so front() and back() are the smallest and largest run; it needs at least one
// value.
void Report(const char* aWhat, std::vector<double> aValues, const char* aUnit)
{
    std::sort(aValues.begin(), aValues.end());
    std::printf("%-44s median %8.3f %s  range %.3f - %.3f  (%zu runs)\n", aWhat, Median(aValues), aUnit,
                aValues.front(), aValues.back(), aValues.size());
}

// kRate is also the number of frames read as "one second" of the stream in each paired run.
constexpr int kWidth = 1920, kHeight = 1080, kRate = 25;

// Decoded pictures of a 1080p clip (distinct frames: a ring of N cycles through them).
std::vector<std::shared_ptr<const TSampleImage>> DecodeAll(const QString& aFile, double* aSeconds)
{
    // Reads frames until Read fails and throws the stream's error text when the file cannot be
    // opened; aSeconds, when given, receives the decode time.
    TVideoStream stream;
    if (!stream.Open(aFile, {}))
        throw std::runtime_error(stream.ErrorText().toStdString());
    std::vector<std::shared_ptr<const TSampleImage>> images;
    const auto start = TClock::now();
    for (;;) {
        auto image = std::make_shared<TSampleImage>();
        double t = 0;
        if (!stream.Read(image->Bgra, image->Picture, t))
            break;
        // Only the decoded picture is kept: the BGRA bitmap is emptied after each read, so the
        // list holds the pictures a ring sample carries.
        image->Bgra = TBitmap();
        images.push_back(std::move(image));
    }
    if (aSeconds)
        *aSeconds = Since(start);
    return images;
}

int Plate(int aRuns)
{
    QTemporaryDir dir;
    const QString clip = dir.path() + QStringLiteral("/clip.mp4");
    {
        TTestVideoWriter writer(clip, "mp4", LossyEncoder(), kRate, 50, "faster");
        // Two seconds of synthetic frames: kRate * 2 = 50 frames at 1920 x 1080.
        for (const TBitmap& frame : SyntheticFrames(kRate * 2, kWidth, kHeight))
            writer.Write(frame);
        writer.Finish();
    }
    // The ring cycles through these pictures by i % size, so 600 samples over 50 pictures use each
    // one 12 times.
    const auto pictures = DecodeAll(clip, nullptr);
    std::printf("clip: %zu frames of %d x %d, %d fps\n", pictures.size(), kWidth, kHeight, kRate);
    for (const int samples : {60, 600}) {
        for (const bool spill : {false, true}) {
            // With more than 3 runs, the 600-sample ring-file case is skipped.
            if (spill && samples == 600 && aRuns > 3)
                continue;
            // Memory budget: 256 << 20 bytes (256 MiB) for the ring-file case, 16 << 30 bytes (16
            // GiB) for the in-memory one; 600 samples at 1920 x 1080 x 1.5 come to 1,866,240,000
            // bytes.
            TSampleRing ring(samples, spill ? int64_t(256) << 20 : int64_t(16) << 30, dir.path());
            QString error;
            for (int i = 0; i < samples; ++i)
                if (!ring.Add({double(i), pictures[size_t(i) % pictures.size()]}, error))
                    throw std::runtime_error(error.toStdString());
            // The memory line is printed for the in-memory ring only; for 60 samples the reference
            // is 60 x 1920 x 1080 x 1.5 = 186,624,000 bytes, about 178.0 MiB.
            if (!spill)
                std::printf("ring of %d samples in memory: %.1f MiB, N x w x h x 1.5 = %.1f MiB (ratio %.3f)\n", samples,
                            MiB(ring.MemoryBytes()), MiB(int64_t(samples) * kWidth * kHeight * 3 / 2),
                            double(ring.MemoryBytes()) / (double(samples) * kWidth * kHeight * 1.5));
            std::vector<double> plate, decode, ratio;
            for (int run = 0; run < aRuns; ++run) {
                // Paired: one second of the stream decoded, then one plate, on the same machine state.
                double second = 0;
                {
                    TVideoStream stream;
                    stream.Open(clip, {});
                    const auto start = TClock::now();
                    TBitmap shape;
                    std::unique_ptr<TVideoPicture> picture;
                    double t = 0;
                    // Reads at most kRate frames, fewer if the stream ends first; the body is
                    // empty because only the reads are timed.
                    for (int f = 0; f < kRate && stream.Read(shape, picture, t); ++f) {
                    }
                    second = Since(start);
                }
                TBgsBuildOptions options;
                // The ring-file case builds with the bounded engine under the same 256 MiB budget
                // as its ring; the in-memory case uses budget 0.
                options.Engine = spill ? TBgsEngine::Bounded : TBgsEngine::Memory;
                options.MemoryBudget = spill ? int64_t(256) << 20 : 0;
                TBitmap out;
                const auto start = TClock::now();
                const TBgsBuildReport report = BuildBackground(*ring.Frames(), TBGSMethod::bmMedian, options, out);
                const double took = Since(start);
                if (!report.Ok)
                    throw std::runtime_error(report.Error.toStdString());
                plate.push_back(took);
                decode.push_back(second);
                // Each run's ratio is taken before sorting, so the ratio's median is not the plate
                // median divided by the decode median.
                ratio.push_back(took / second);
            }
            char what[128];
            std::snprintf(what, sizeof what, "plate, %d samples, %s", samples, spill ? "ring file" : "memory");
            Report(what, plate, "s");
            Report("  decoding 1 s of the stream (paired)", decode, "s");
            Report("  plate / 1 s decoded", ratio, "x");
        }
    }
    return 0;
}

// Follows aUrl for aSeconds, sampling every aSample seconds into a window ten samples long, then
// prints how old the sampled frames were.
int Age(const QString& aUrl, double aSeconds, double aSample)
{
    std::atomic<bool> stop{false};
    TFollowOptions options;
    options.Source = aUrl;
    options.Window = 10 * aSample;
    options.Sample = aSample;
    options.Every = 3600;
    options.StopFlag = &stop;
    TFollower follower;
    QString error;
    if (!follower.Open(options, {}, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // After aSeconds this thread sets the stop flag the follower was given, which ends the loop
    // below.
    std::thread timer([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(aSeconds));
        stop = true;
    });
    TPlate plate;
    while (follower.NextPlate(plate, error)) {
    }
    timer.join();
    std::vector<double> ages = follower.SampleAges();
    if (ages.empty()) {
        std::fprintf(stderr, "no samples: %s\n", qPrintable(error));
        return 1;
    }
    std::sort(ages.begin(), ages.end());
    // Nearest-rank quantile clamped to the last element, in milliseconds: with 20 ages, q = 0.5
    // takes index 10 and q = 0.95 takes index 19.
    const auto at = [&](double q) { return ages[std::min(ages.size() - 1, size_t(q * double(ages.size())))] * 1000; };
    std::printf("%zu samples every %.2f s, %lld ticks skipped: age p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
                ages.size(), aSample, static_cast<long long>(follower.SkippedTicks()), at(0.5), at(0.95),
                ages.back() * 1000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InitializeUtilityModules();
    InitializeMath2dModules();
    InitializeRastModules();
    const QStringList args = app.arguments().mid(1);
    // Stays 2 when the arguments match neither command.
    int status = 2;
    try {
        // Defaults: 5 runs for plate; 30 seconds and 1-second sampling for age.
        if (!args.isEmpty() && args[0] == QLatin1String("plate"))
            status = Plate(args.size() > 1 ? args[1].toInt() : 5);
        else if (args.size() >= 2 && args[0] == QLatin1String("age"))
            status = Age(args[1], args.size() > 2 ? args[2].toDouble() : 30, args.size() > 3 ? args[3].toDouble() : 1);
        else
            std::fprintf(stderr, "usage: live_bench plate [RUNS] | live_bench age URL [SECONDS] [SAMPLE]\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_bench: %s\n", e.what());
        status = 1;
    }
    // Modules are finalized in the reverse order of their initialization.
    FinalizeRastModules();
    FinalizeMath2dModules();
    FinalizeUtilityModules();
    return status;
}
