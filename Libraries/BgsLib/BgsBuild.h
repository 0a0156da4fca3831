#pragma once
// The one place that decides how a background is built from a frame source: in
// memory when the frames fit the budget (fastest), by counting in bounded memory
// otherwise. The window and pelundo-bgs call only this.
//
//   TBgsBuildOptions options;                 // budget: a quarter of physical memory
//   options.MemoryBudget = parsedMemoryOption;  // pelundo-bgs --memory SIZE (bytes), 0 = default
//   options.Engine = TBgsEngine::Auto;          // --engine memory|bounded forces one
//   options.OnOutputLogInfo = ...;              // "which engine, how many passes" lines
//   options.OnRunningProgress = ...;            // same callback type as TRastBGSManager's
//   TBitmap background;
//   TBgsBuildReport report = BuildBackground(source, TBGSMethod::bmMedian, options, background);
//   if (!report.Ok) show report.Error;
//
// The source is any TBgsFrameSource (TBgsBitmapSource over bitmaps in memory, a
// video reader, a list of image files). The result is bit for bit the in-memory
// builder's over the same frames, whichever engine ran.
#include "BgsFrameSource.h"
#include "RastBGSKernel.h"
#include "RastBGSManage.h"

#include <QString>
#include <QStringList>
#include <cstdint>

enum class TBgsEngine : uint8_t { Auto, Memory, Bounded };

struct TBgsBuildOptions {
    int64_t MemoryBudget = 0; // bytes; 0: DefaultMemoryBudget()
    TBgsEngine Engine = TBgsEngine::Auto;
    int32_t Threads = 0;      // 0: every hardware thread
    bgs::TIsa Isa = bgs::TIsa::Auto;
    TRunningProgressProc OnRunningProgress;
    TOnOutputLogInfoProc OnOutputLogInfo;
};

struct TBgsBuildReport {
    bool Ok = false;
    TBgsEngine Engine = TBgsEngine::Auto; // the engine that ran
    int64_t Frames = 0;                   // usable frames
    int32_t Bands = 0;                    // bounded engine: bands of rows, each read in its own passes
    int32_t Passes = 0;                   // reads of the source, all bands together
    int32_t Batch = 0;                    // bounded engine: frames counted at once
    int64_t PlannedBytes = 0;             // working memory the engine planned for
    QStringList LeftOut;                  // why each frame the build found unreadable was left out ("NAME: why")
    QString Error;
};

// A quarter of the machine's physical memory.
int64_t DefaultMemoryBudget();

// Builds the median or average of the source's frames into aBackground (fresh storage
// of the first frame's size and format, as the in-memory builder makes it).
//   - Auto: in memory when the source's length is known and its frames plus the
//     background fit the budget, and the first frame has no coverage; otherwise bounded.
//     A source that yields more frames than it announced switches to bounded (rewinding).
//   - Memory ignores coverage; Bounded counts only covered pixels: each lane's median is
//     at index (its own count) div 2, its average over its own count; pixels no frame
//     covers keep fresh storage's colour bytes (0). A 32-bit median's fourth byte is
//     always that of frame Used div 2.
TBgsBuildReport BuildBackground(TBgsFrameSource& aSource, TBGSMethod aMethod, const TBgsBuildOptions& aOptions,
                                TBitmap& aBackground);

const char* EngineName(TBgsEngine aEngine);

// Rows aY0 .. aY1-1 of aJob's destination by aMethod (the median or the average).
void BuildRows(const bgs::TBuildJob& aJob, TBGSMethod aMethod, int32_t aY0, int32_t aY1);

// For callers that plan and run the bounded engine themselves (one process or many).
namespace bgsb {
class TBoundedEngine;
struct TBoundedPlan;
} // namespace bgsb
double MiB(int64_t aBytes);
// Why aBudget holds not even one band of aWidth x aHeight frames.
QString BudgetTooSmallText(int64_t aBudget, int32_t aWidth, int32_t aHeight);
// Runs aEngine (planned by aPlan) from aFirst into aBackground; its plan and outcome go into aReport.
void RunBoundedInto(bgsb::TBoundedEngine& aEngine, const bgsb::TBoundedPlan& aPlan, const TBitmap* aFirst,
                    TBitmap& aBackground, TBgsBuildReport& aReport);
