#pragma once
// EXIF orientations 1..8 applied to a 32-bit bitmap, so it shows as a viewer shows the file.
class TBitmap;

namespace PhotoOrient {

// aStored (32-bit) rotated and mirrored upright for aOrientation into aUpright, whose
// storage is reused when it has the upright size already (5..8 swap width and height).
// Values outside 2..8 copy the picture as it is, as viewers take them.
void Apply(const TBitmap& aStored, int aOrientation, TBitmap& aUpright);

} // namespace PhotoOrient
