#pragma once
// pelundo-bgs --masks: one foreground mask per frame against the background just built.
#include "BgsRunParts.h"

// Reads aSource again (for the spread, then for the masks) and writes every frame's mask to
// the options' pattern; aWritten counts them. False when a mask or the source failed (said).
bool WriteMasks(const TBgsOptions& aOptions, TBgsFrameSource& aSource, const TBitmap& aBackground,
                TBgsLines& aLines, TProgressBar& aBar, int64_t& aWritten);
