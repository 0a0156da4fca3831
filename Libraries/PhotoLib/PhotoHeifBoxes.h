#pragma once
// A HEIF file's boxes read for what libheif does not tell before it decodes: the size a grid
// image is decoded to, which its descriptor gives whatever its ispe box says.
#include <cstddef>
#include <cstdint>

namespace PhotoHeifBoxes {

// The output size of the primary image when it is a grid; false when it is not one, or when
// the boxes that would say are missing or do not fit in the aSize bytes.
bool GridSize(const uint8_t* aData, size_t aSize, uint32_t& aWidth, uint32_t& aHeight);

} // namespace PhotoHeifBoxes
