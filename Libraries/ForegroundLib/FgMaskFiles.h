#pragma once
// Masks as files: a name pattern with the frame's index, each mask an 8-bit gray PNG written
// through a temporary file and a rename.
#include "Bitmap.h"

#include <QString>

namespace fg {

// Why aPattern cannot name one mask per frame (empty when it can): it must end in .png and hold
// {index} or {index:0Nd} (N from 1 to 9) once.
QString MaskPatternRefusal(const QString& aPattern);

// The file of frame aIndex (from 1): "masks/{index:06d}.png", 7 -> "masks/000007.png".
QString MaskFileName(const QString& aPattern, int64_t aIndex);

// Writes aMask (an A bitmap); raises EInOutError naming aFile.
void WriteMask(const QString& aFile, const TBitmap& aMask);

} // namespace fg
