#pragma once
// A whole burst held in memory for alignment, and the aligned frames as a source for the build.
#include "BgsBitmapSource.h"
#include "BgsFileSource.h"

#include <QStringList>
#include <memory>
#include <vector>

struct TBgsBurst {
    std::vector<std::unique_ptr<TBitmap>> Frames;
    QStringList Names; // one per frame, the file (or video) it came from
};

// Reads every frame aSource gives, from the start, with its name.
TBgsBurst ReadBurst(TBgsFileSource& aSource);

// The frames of aBurst that are still there (alignment nulls the ones it left out), borrowed.
std::unique_ptr<TBgsBitmapSource> BurstSource(const TBgsBurst& aBurst);
