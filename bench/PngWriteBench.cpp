// Writing a background as PNG: the program's writer at libdeflate's levels 1..12 against Qt's
// writer at zlib's 1..9 (Qt's default is 6), time and bytes,
// for each image named on the command line (e.g. backgrounds pelundo-bgs wrote).
#include "Bitmap.h"
#include "PngCodec.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Reports the size of the file the last iteration wrote as the "bytes" counter.
void SetBytes(benchmark::State& aState, const QString& aFile)
{
    aState.counters["bytes"] = static_cast<double>(QFileInfo(aFile).size());
}

void WriteOurs(benchmark::State& aState, const TBitmap* aBitmap, const QString& aFile, int aLevel)
{
    // Each iteration overwrites the same file; the level goes straight to the writer.
    for (auto _ : aState)
        PngCodec::Write(aFile, *aBitmap, aLevel);
    SetBytes(aState, aFile);
}

// aLevel 0: Qt's own default.
void WriteQt(benchmark::State& aState, const TBitmap* aBitmap, const QString& aFile, int aLevel)
{
    // Converted once outside the loop, so only Qt's encoding and writing are timed.
    const QImage image = aBitmap->AsQImage();
    for (auto _ : aState) {
        QImageWriter writer(aFile, "png");
        if (aLevel > 0)
            writer.setCompression((91 * aLevel + 8) / 9); // Qt maps 0..100 onto zlib's 0..9

        if (!writer.write(image))
            aState.SkipWithError("Qt's writer failed");
    }
    SetBytes(aState, aFile);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_write_bench [benchmark options] IMAGE...\n");
        return 2;
    }
    // Every output goes to this temporary directory, removed when it goes out of scope.
    QTemporaryDir out;
    std::vector<std::unique_ptr<TBitmap>> images;
    for (int i = 1; i < argc; ++i) {
        const QString input = QString::fromLocal8Bit(argv[i]);
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromFile(input);
        const QString name = QFileInfo(input).completeBaseName();
        // One file per input, named by its complete base name and shared by all of that input's
        // benchmarks.
        const QString file = out.filePath(name + QStringLiteral(".png"));
        // Names read qt/NAME/default, libdeflate/NAME/level:N for N 1..12, and qt/NAME/level:N for
        // N 1..9.
        benchmark::RegisterBenchmark(("qt/" + name.toStdString() + "/default").c_str(), WriteQt, bitmap.get(), file, 0)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        for (int level = 1; level <= 12; ++level) {
            const std::string tail = QStringLiteral("/%1/level:%2").arg(name).arg(level).toStdString();
            benchmark::RegisterBenchmark(("libdeflate" + tail).c_str(), WriteOurs, bitmap.get(), file, level)
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            if (level <= 9)
                benchmark::RegisterBenchmark(("qt" + tail).c_str(), WriteQt, bitmap.get(), file, level)
                    ->Unit(benchmark::kMillisecond)->UseRealTime();
        }
        // The benchmarks hold raw pointers to the bitmaps, so these are kept alive until the runs
        // have finished.
        images.push_back(std::move(bitmap));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
