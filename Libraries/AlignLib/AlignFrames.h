#pragma once
// Aligns a burst of frames to one of them and crops them to what all of them cover, ready for
// the background build. The window and pelundo-bgs both call this.
#include "AlignTypes.h"
#include "Bitmap.h"
#include "RastBGSManage.h"

#include <memory>
#include <vector>

// Aligns the 32-bit frames of aFrames to the reference (aOptions.ReferenceIndex, or the middle
// frame) in place: on return every frame that aligned is replaced by its warped copy, cropped
// to the largest rectangle every aligned frame covers, and every frame that could not be
// aligned is null, with a message naming it (aNames[i], or "frame i+1") and why. Frames are
// aligned in parallel on every processor the process may use; aProgress (may be empty) is
// called from those threads, one call at a time. When even the reference cannot be used, the
// report's Error says why and aFrames is left as it was.
TAlignReport AlignFrames(std::vector<std::unique_ptr<TBitmap>>& aFrames, const QStringList& aNames,
                         const TAlignOptions& aOptions, const TRunningProgressProc& aProgress = {});
