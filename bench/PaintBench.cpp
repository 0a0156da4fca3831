// The main view's render path: fill a 1000 x 800 BGRA canvas, then paint a 1920 x 1080
// BGRA frame fitted into it, as the main window does for every render. A plain memcpy of
// the canvas runs in the same program so that the ratio can be read from one run.
#include "Math2dModules.h"
#include "RastModules.h"
#include "RastPaint.h"
#include "RastViewControl.h"
#include "UtilityModules.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The main window's canvas and a 1080p frame, both BGRA at 4 bytes per pixel.
constexpr int kCanvasW = 1000, kCanvasH = 800;
constexpr int kFrameW = 1920, kFrameH = 1080;
// Alpha byte full and colour bytes zero.
constexpr TAlphaColor kOpaqueBlack = 0xff000000;

struct TScene {
    // The frame is filled once: every pixel opaque, its colour bits varying with x and y; the
    // canvas is refilled by each benchmark.
    TScene() : Canvas(kCanvasW, kCanvasH), Frame(kFrameW, kFrameH)
    {
        for (int y = 0; y < kFrameH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(Frame.ScanLine(y));
            for (int x = 0; x < kFrameW; ++x)
                row[x] = 0xFF000000u | uint32_t(x * 2654435761u + y * 40503u);
        }
    }
    TBitmap Canvas;
    TBitmap Frame;
};

// The main window's box: a A x B rectangle centred in the render bitmap.
void FitView(TRastView& v, int boxW, int boxH)
{
    // Maps the whole frame, 0..1919 x 0..1079, onto a box centred in the canvas: a 640 x 320 box
    // gives 180,240 to 820,560, and the full fit gives 0,0 to 1000,800.
    RastViewControler->InitialView(v);
    RastViewControler->RefreshView1(v, 0, 0, kFrameW - 1, kFrameH - 1, kCanvasW / 2 - boxW / 2,
                                    kCanvasH / 2 - boxH / 2, kCanvasW / 2 + boxW / 2, kCanvasH / 2 + boxH / 2);
}

void Render(benchmark::State& state, int boxW, int boxH)
{
    TScene scene;
    // The view is built inside the loop, so its setup is timed along with the fill and the paint,
    // as in one render.
    for (auto _ : state) {
        TRastView v;
        FitView(v, boxW, boxH);
        RastPainter->FillTBitmap(&scene.Canvas, kOpaqueBlack, nullptr);
        RastPainter->PaintTBitmap(nullptr, v, &scene.Canvas, &scene.Frame);
        // ScanLine gives bytes, so byte kCanvasW * 2 = 2000 of the middle row is pixel 500, the
        // canvas centre.
        benchmark::DoNotOptimize(scene.Canvas.ScanLine(kCanvasH / 2)[kCanvasW * 2]);
        benchmark::ClobberMemory();
    }
    // Counted as canvas bytes, 1000 x 800 x 4 = 3,200,000 per iteration, the same as the memcpy,
    // so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(kCanvasW) * kCanvasH * 4);
}

void BM_MainViewRender_Fit(benchmark::State& state) { Render(state, kCanvasW, kCanvasH); }
void BM_MainViewRender_Box640x320(benchmark::State& state) { Render(state, 640, 320); }

void BM_FillCanvas(benchmark::State& state)
{
    TScene scene;
    for (auto _ : state) {
        RastPainter->FillTBitmap(&scene.Canvas, kOpaqueBlack, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kCanvasW) * kCanvasH * 4);
}

void BM_PaintFitted(benchmark::State& state)
{
    TScene scene;
    TRastView v;
    FitView(v, kCanvasW, kCanvasH);
    for (auto _ : state) {
        RastPainter->PaintTBitmap(nullptr, v, &scene.Canvas, &scene.Frame);
        benchmark::ClobberMemory();
    }
}

void BM_PaintRotatedView(benchmark::State& state)
{
    TScene scene;
    TRastView v;
    FitView(v, kCanvasW, kCanvasH);
    // The same fit turned by 30 degrees.
    v.ViewDegree = 30;
    for (auto _ : state) {
        RastPainter->PaintTBitmap(nullptr, v, &scene.Canvas, &scene.Frame);
        benchmark::ClobberMemory();
    }
}

void BM_CanvasMemcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kCanvasW) * kCanvasH * 4;
    // Both buffers are written before the loop, so their pages exist before the first timed copy.
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

} // namespace

BENCHMARK(BM_MainViewRender_Fit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainViewRender_Box640x320)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillCanvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintFitted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintRotatedView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasMemcpy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    InitializeUtilityModules();
    InitializeMath2dModules();
    InitializeRastModules();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalizeRastModules();
    FinalizeMath2dModules();
    FinalizeUtilityModules();
    return 0;
}
