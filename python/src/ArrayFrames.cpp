// numpy frames checked and turned into row views the engines read in place.
#include "ArrayFrames.h"

#include <climits>
#include <cstring>

namespace pyb {

std::string TFrameShape::Text() const
{
    // Gives "(H, W)", with ", C" added only when the frame has a channel axis. The messages about
    // mismatched list shapes use it.
    std::string text = "(" + std::to_string(Height) + ", " + std::to_string(Width);
    if (ChannelAxis)
        text += ", " + std::to_string(Channels);
    return text + ")";
}

bool TFrameView::RowsPacked(const TFrameShape& aShape) const
{
    // Packed means channels step by one byte (or there is only one) and pixels step by the channel
    // count (or there is only one pixel). A C-contiguous (480, 640, 3) array has Pixel 3 and
    // Channel 1, so it is packed. The row step is not checked because rows are copied one at a
    // time.
    return (aShape.Channels == 1 || Channel == 1) && (aShape.Width == 1 || Pixel == aShape.Channels);
}

void TFrameView::CopyRows(const TFrameShape& aShape, int32_t aY0, int32_t aY1, uint8_t* aDst) const
{
    const int32_t rowBytes = aShape.RowBytes();
    // Row, Pixel and Channel are numpy's byte strides, so sliced or reversed arrays are followed
    // where they lie. Row y lands at (y - aY0) * RowBytes in aDst.
    for (int32_t y = aY0; y < aY1; ++y) {
        const uint8_t* row = Data + y * Row;
        uint8_t* dst = aDst + static_cast<ptrdiff_t>(y - aY0) * rowBytes;
        if (RowsPacked(aShape)) {
            std::memcpy(dst, row, rowBytes);
            continue;
        }
        // The gather writes pixel by pixel, each pixel's channels in order, which is the same lane
        // order as a packed row.
        for (int32_t x = 0; x < aShape.Width; ++x)
            for (int32_t c = 0; c < aShape.Channels; ++c)
                *dst++ = row[x * Pixel + c * Channel];
    }
}

bool TArrayFrames::RowsPacked() const
{
    // One unpacked frame makes the whole set unpacked. An empty Frames gives true.
    for (const TFrameView& f : Frames)
        if (!f.RowsPacked(Shape))
            return false;
    return true;
}

namespace {

void CheckType(const py::array& aArray, const std::string& aWhat)
{
    // Only one-byte unsigned dtypes pass; anything else raises TypeError naming the dtype.
    if (!py::isinstance<py::array_t<uint8_t>>(aArray) || aArray.dtype().kind() != 'u' || aArray.itemsize() != 1)
        throw py::type_error(aWhat + " must hold uint8 values, not " + std::string(py::str(aArray.dtype())));
}

TFrameShape ShapeOf(const py::array& aArray, int aFirstAxis, const std::string& aWhat)
{
    // aFirstAxis is 1 for a stack, so the axes after N must number 2 or 3.
    const int axes = static_cast<int>(aArray.ndim()) - aFirstAxis;
    if (axes != 2 && axes != 3)
        throw py::value_error(aWhat + (aFirstAxis ? " must be (N, H, W) or (N, H, W, C)" : " must be (H, W) or (H, W, C)") +
                              ", not of " + std::to_string(aArray.ndim()) + " dimensions");
    TFrameShape shape;
    const py::ssize_t h = aArray.shape(aFirstAxis), w = aArray.shape(aFirstAxis + 1);
    // A frame without a channel axis counts as one channel.
    const py::ssize_t c = axes == 3 ? aArray.shape(aFirstAxis + 2) : 1;
    if (c != 1 && c != 3 && c != 4)
        throw py::value_error(aWhat + " must have 1, 3 or 4 channels, not " + std::to_string(c));
    if (h < 1 || w < 1)
        throw py::value_error(aWhat + " has no pixels");
    // Keeps Height and Width * Channels below INT_MAX / 2, so the int32 casts and RowBytes cannot
    // overflow. For example, a width of 600 million with 4 channels is refused.
    if (h > INT_MAX / 2 || w * c > INT_MAX / 2)
        throw py::value_error(aWhat + " is too large");
    shape.Height = static_cast<int32_t>(h);
    shape.Width = static_cast<int32_t>(w);
    shape.Channels = static_cast<int32_t>(c);
    shape.ChannelAxis = axes == 3;
    return shape;
}

TFrameView ViewAt(const py::array& aArray, int aFirstAxis, const uint8_t* aData)
{
    TFrameView view;
    view.Data = aData;
    view.Row = aArray.strides(aFirstAxis);
    view.Pixel = aArray.strides(aFirstAxis + 1);
    // Without a channel axis, Channel is set to 1 so RowsPacked sees a single lane as packed.
    view.Channel = aArray.ndim() - aFirstAxis == 3 ? aArray.strides(aFirstAxis + 2) : 1;
    return view;
}

} // namespace

TFrameShape ShapeOfFrame(const py::array& aFrame, const std::string& aWhat)
{
    CheckType(aFrame, aWhat);
    return ShapeOf(aFrame, 0, aWhat);
}

TFrameView ViewOfFrame(const py::array& aFrame)
{
    return ViewAt(aFrame, 0, static_cast<const uint8_t*>(aFrame.data()));
}

TArrayFrames FramesOfStack(const py::array& aStack)
{
    CheckType(aStack, "the frames");
    // Checked before ShapeOf, so an (0, H, W) stack reports no frames rather than a shape error.
    if (aStack.ndim() < 1 || aStack.shape(0) < 1)
        throw py::value_error("no frames to build from");
    TArrayFrames frames;
    frames.Shape = ShapeOf(aStack, 1, "the frames");
    const auto* data = static_cast<const uint8_t*>(aStack.data());
    // Frame i starts i * strides(0) bytes after the first, so the views share the one buffer.
    for (py::ssize_t i = 0; i < aStack.shape(0); ++i)
        frames.Frames.push_back(ViewAt(aStack, 1, data + i * aStack.strides(0)));
    // Holding the stack keeps its buffer alive for as long as the views are used.
    frames.Keep.push_back(aStack);
    return frames;
}

TArrayFrames FramesOfList(const py::sequence& aFrames)
{
    TArrayFrames frames;
    const size_t n = py::len(aFrames);
    if (n == 0)
        throw py::value_error("no frames to build from");
    for (size_t i = 0; i < n; ++i) {
        py::object item = aFrames[i];
        if (!py::isinstance<py::array>(item))
            throw py::type_error("frame " + std::to_string(i) + " is not a numpy array");
        py::array frame = py::reinterpret_borrow<py::array>(item);
        const std::string what = "frame " + std::to_string(i);
        const TFrameShape shape = ShapeOfFrame(frame, what);
        // Every frame must equal frame 0's shape, including whether it has a channel axis: (H, W)
        // and (H, W, 1) are refused together.
        if (i == 0)
            frames.Shape = shape;
        else if (!(shape == frames.Shape))
            throw py::value_error(what + " has the shape " + shape.Text() + ", frame 0 " + frames.Shape.Text());
        frames.Frames.push_back(ViewOfFrame(frame));
        // Each array is held so its view stays valid after the list itself changes or is freed.
        frames.Keep.push_back(frame);
    }
    return frames;
}

py::array_t<uint8_t> NewFrame(const TFrameShape& aShape)
{
    std::vector<py::ssize_t> dims{aShape.Height, aShape.Width};
    if (aShape.ChannelAxis)
        dims.push_back(aShape.Channels);
    // A new array_t of these dims is C-contiguous, so its bytes are packed rows RowBytes apart.
    // The zero fill gives every lane a defined start.
    py::array_t<uint8_t> out(dims);
    std::memset(out.mutable_data(), 0, static_cast<size_t>(out.nbytes()));
    return out;
}

} // namespace pyb
