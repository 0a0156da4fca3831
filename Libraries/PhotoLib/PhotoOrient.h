#pragma once
// EXIF orientations 1..8 applied to a 32-bit bitmap, so it shows as a viewer shows the file.
class TBitmap;

namespace PhotoOrient {

// Rotates and mirrors aBitmap upright for aOrientation (1: as it is; 5..8 swap width and
// height). Values outside 1..8 are taken as 1, as viewers do.
void Apply(TBitmap& aBitmap, int aOrientation);

} // namespace PhotoOrient
