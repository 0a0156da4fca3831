// Foreground masks per second, one thread: Pelundo's mask (against a built background and its
// thresholds) beside OpenCV's MOG2 and KNN (their apply, model update included) on the same frames.
#include "FgMask.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// Each benchmark cycles through these 16 frames in turn, and Peer feeds all of them once before
// timing starts.
constexpr int kFrames = 16;

// A textured scene crossed by a few moving boxes, with noise: kFrames BGRA frames and the scene.
struct TScene {
    // The box-free textured scene; Pelundo builds its mask reference from this bitmap.
    TBitmap Background;
    std::vector<std::unique_ptr<TBitmap>> Frames;
    // The same frames converted to 3-channel BGR for OpenCV's subtractors, with indexes matching
    // Frames.
    std::vector<cv::Mat> Bgr;
};

// Builds each size's scene once and caches it in a static map keyed by (width, height), so later
// cases reuse the same frames; the fixed seed 3 makes the noise repeat from run to run.
const TScene& Scene(int aWidth, int aHeight)
{
    static std::map<std::pair<int, int>, std::unique_ptr<TScene>> scenes;
    auto& scene = scenes[{aWidth, aHeight}];
    if (scene)
        return *scene;
    scene = std::make_unique<TScene>();
    std::mt19937 rng(3);
    scene->Background = TBitmap(aWidth, aHeight, TPixelFormat::BGRA);
    for (int y = 0; y < aHeight; ++y)
        for (int x = 0; x < aWidth; ++x) {
            uint8_t* p = scene->Background.ScanLine(y) + 4 * x;
            p[0] = static_cast<uint8_t>(80 + (x * 7 + y * 3) % 90);
            p[1] = static_cast<uint8_t>(90 + (x / 9 + y / 5) % 60);
            p[2] = static_cast<uint8_t>(100 + (x ^ y) % 50);
            p[3] = 255;
        }
    std::normal_distribution<float> noise(0, 2.5f);
    for (int t = 0; t < kFrames; ++t) {
        auto f = std::make_unique<TBitmap>(aWidth, aHeight, TPixelFormat::BGRA);
        for (int y = 0; y < aHeight; ++y)
            for (int x = 0; x < aWidth; ++x) {
                const uint8_t* b = scene->Background.ScanLine(y) + 4 * x;
                uint8_t* p = f->ScanLine(y) + 4 * x;
                // At 320 x 240, the boxes shift 8 px per frame (320/40) with a period of 106 px
                // (320/3) and a width of 26 px (320/12); they only cover the odd 40-row bands:
                // rows 40-79, 120-159 and 200-239.
                const bool box = ((x + t * aWidth / 40) % (aWidth / 3) < aWidth / 12) && (y / (aHeight / 6)) % 2 == 1;
                for (int c = 0; c < 3; ++c)
                    p[c] = cv::saturate_cast<uint8_t>((box ? 40 + 60 * c : b[c]) + noise(rng));
                p[3] = 255;
            }
        // Wraps the bitmap's own memory, with its pitch as the row step, without copying; cvtColor
        // drops alpha into a new BGR matrix.
        cv::Mat bgra(aHeight, aWidth, CV_8UC4, f->ScanLine(0), f->Pitch()), bgr;
        cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
        scene->Bgr.push_back(bgr);
        scene->Frames.push_back(std::move(f));
    }
    return *scene;
}

void Pelundo(benchmark::State& aState)
{
    // Keeps OpenCV to one thread, so every case counts single-threaded work.
    cv::setNumThreads(1);
    const TScene& scene = Scene(static_cast<int>(aState.range(0)), static_cast<int>(aState.range(1)));
    // A BGRA bitmap the size of the background, passed as is to MakeReference.
    TBitmap spread(scene.Background.Width(), scene.Background.Height(), TPixelFormat::BGRA);
    fg::TMaskOptions options;
    fg::TMaskReference reference;
    TBitmap mask;
    fg::MakeReference(scene.Background, spread, options, reference);
    fg::MaskFrame(*scene.Frames[0], reference, options, mask); // its memory in place
    int t = 0;
    for (auto _ : aState) {
        fg::MaskFrame(*scene.Frames[t++ % kFrames], reference, options, mask);
        benchmark::DoNotOptimize(mask.ScanLine(0));
    }
    // kIsRate divides the iteration count by elapsed time, giving masks per second.
    aState.counters["masks/s"] = benchmark::Counter(static_cast<double>(aState.iterations()), benchmark::Counter::kIsRate);
}

// Knn picks KNN or MOG2 at compile time; both use OpenCV's default parameters.
template <bool Knn>
void Peer(benchmark::State& aState)
{
    cv::setNumThreads(1);
    const TScene& scene = Scene(static_cast<int>(aState.range(0)), static_cast<int>(aState.range(1)));
    cv::Ptr<cv::BackgroundSubtractor> peer;
    if (Knn)
        peer = cv::createBackgroundSubtractorKNN();
    else
        peer = cv::createBackgroundSubtractorMOG2();
    cv::Mat mask;
    for (int i = 0; i < kFrames; ++i) // past its first frames, as in a long run
        peer->apply(scene.Bgr[i], mask);
    int t = 0;
    for (auto _ : aState) {
        peer->apply(scene.Bgr[t++ % kFrames], mask);
        benchmark::DoNotOptimize(mask.data);
    }
    aState.counters["masks/s"] = benchmark::Counter(static_cast<double>(aState.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// The two Args values are width and height; UseRealTime reports wall time.
BENCHMARK(Pelundo)->Args({320, 240})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Peer<false>)->Name("MOG2")->Args({320, 240})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Peer<true>)->Name("KNN")->Args({320, 240})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
