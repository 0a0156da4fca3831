#pragma once
// Whether a fitted transform is a plausible hand-held motion: what a moved camera gives, not
// what a wrong match or a turned frame gives.
#include "AlignTypes.h"

// Empty when aH (reference -> frame) is acceptable, otherwise why not: a mirror image, a large
// rotation, an extreme scale, strong shear or perspective.
QString CheckHandHeldMotion(const THomography& aH, int32_t aRefWidth, int32_t aRefHeight);
