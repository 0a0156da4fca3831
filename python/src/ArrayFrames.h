#pragma once
// Frames held by numpy arrays as the engines see them: H rows of W x C bytes, one byte a lane,
// so every channel of every pixel is its own median or average whatever the channels mean.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pyb {

namespace py = pybind11;

struct TFrameShape {
    int32_t Height = 0, Width = 0, Channels = 1;
    bool ChannelAxis = false; // frames are (H, W, C), not (H, W)

    int32_t RowBytes() const { return Width * Channels; }
    bool operator==(const TFrameShape&) const = default;
    // "(480, 640, 3)"
    std::string Text() const;
};

// One frame in an array: its first byte and the byte steps of rows, pixels and channels.
struct TFrameView {
    const uint8_t* Data = nullptr;
    ptrdiff_t Row = 0, Pixel = 0, Channel = 0;

    // Every row's bytes lie back to back in lane order.
    bool RowsPacked(const TFrameShape& aShape) const;
    // Rows aY0 .. aY1-1 packed into aDst (RowBytes apart).
    void CopyRows(const TFrameShape& aShape, int32_t aY0, int32_t aY1, uint8_t* aDst) const;
};

struct TArrayFrames {
    TFrameShape Shape;
    std::vector<TFrameView> Frames;
    std::vector<py::array> Keep; // the arrays the views point into

    bool RowsPacked() const;
};

// The shape of a uint8 frame array ((H, W) or (H, W, C), C 1, 3 or 4); raises TypeError or
// ValueError, aWhat naming the array, when it is no such frame.
TFrameShape ShapeOfFrame(const py::array& aFrame, const std::string& aWhat);
TFrameView ViewOfFrame(const py::array& aFrame);

// A stack (N, H, W) or (N, H, W, C), read where it lies.
TArrayFrames FramesOfStack(const py::array& aStack);
// A sequence of frames of one shape.
TArrayFrames FramesOfList(const py::sequence& aFrames);

// A new array of one frame's shape, zero-filled, and its packed bytes.
py::array_t<uint8_t> NewFrame(const TFrameShape& aShape);

} // namespace pyb
