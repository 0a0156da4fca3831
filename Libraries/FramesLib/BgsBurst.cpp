// Holds a burst in memory: alignment needs every frame before the first is warped.
#include "BgsBurst.h"

TBgsBurst ReadBurst(TBgsFileSource& aSource)
{
    TBgsBurst burst;
    aSource.Rewind();
    while (aSource.Next()) {
        burst.Names << aSource.CurrentName();
        burst.Frames.push_back(aSource.TakeCurrent());
    }
    return burst;
}

std::unique_ptr<TBgsBitmapSource> BurstSource(const TBgsBurst& aBurst)
{
    std::vector<const TBitmap*> frames;
    for (const auto& frame : aBurst.Frames)
        if (frame)
            frames.push_back(frame.get());
    return std::make_unique<TBgsBitmapSource>(std::move(frames));
}
