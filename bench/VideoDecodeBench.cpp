// Decoding speed of a 1080p clip through the video reader, in frames per second, with 1 and 2
// decoder threads: Bgra converts every frame to the store's layout (what a build pays),
// DecodeOnly converts only the first (the decoder alone).
// Usage: video_decode_bench [benchmark flags] [CLIP]. Without CLIP a 1080p H.264 clip is made
// first (the highway frames scaled up when ../shared/data is there, synthetic frames otherwise).
#include "VideoReader.h"
#include "VideoTestEncoder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

QString gClip;

// The highway frames at 1920 x 1080, or synthetic ones.
std::vector<TBitmap> SourceFrames()
{
    const QString highway = QStringLiteral(PELUNDO_SOURCE_DIR "/../shared/data/highway");
    if (!QDir(highway).exists())
        return SyntheticFrames(50, 1920, 1080);
    std::vector<TBitmap> frames;
    ffmpeg::TSwsPtr scale(sws_getContext(320, 240, AV_PIX_FMT_BGRA, 1920, 1080, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                         nullptr, nullptr, nullptr));
    for (int i = 1; i <= 51 && scale; ++i) {
        TBitmap small;
        small.LoadFromFile(highway + QStringLiteral("/%1.png").arg(i));
        TBitmap& big = frames.emplace_back(1920, 1080);
        const uint8_t* src[4] = {small.ScanLine(0)};
        const int srcStride[4] = {small.Pitch()};
        uint8_t* dst[4] = {big.ScanLine(0)};
        const int dstStride[4] = {big.Pitch()};
        sws_scale(scale.get(), src, srcStride, 0, small.Height(), dst, dstStride);
    }
    return frames;
}

void MakeClip(const QString& aFile)
{
    std::fprintf(stderr, "making a 1080p H.264 clip in %s ...\n", qPrintable(aFile));
    TTestVideoWriter writer(aFile, "mp4", LossyEncoder(), 25, 50, "faster");
    for (const TBitmap& frame : SourceFrames())
        writer.Write(frame);
    writer.Finish();
}

void Decode(benchmark::State& aState, int64_t aStep)
{
    TVideoOptions options;
    options.Threads = static_cast<int>(aState.range(0));
    options.Step = aStep;
    TBitmap frame;
    int64_t frames = 0;
    for (auto _ : aState) {
        TVideoReader reader;
        if (!reader.Open(gClip, options)) {
            aState.SkipWithError(qPrintable(reader.ErrorText()));
            return;
        }
        while (reader.Read(frame))
            benchmark::DoNotOptimize(frame.ScanLine(0));
        frames += reader.FramesDecoded();
    }
    aState.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void Bgra(benchmark::State& aState) { Decode(aState, 1); }
void DecodeOnly(benchmark::State& aState) { Decode(aState, 1'000'000); }

BENCHMARK(Bgra)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<QTemporaryDir> dir;
    if (argc > 1) {
        gClip = QString::fromLocal8Bit(argv[1]);
    } else {
        dir = std::make_unique<QTemporaryDir>();
        gClip = dir->filePath(QStringLiteral("clip1080.mp4"));
        MakeClip(gClip);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
