// numpy frames into the foreground library's bitmaps, masks back as (H, W) uint8 arrays.
#include "Foreground.h"

#include "FgMask.h"

#include <pybind11/numpy.h>

#include <cstring>
#include <stdexcept>

namespace pyb {
namespace py = pybind11;
namespace {

// A (H, W) or (H, W, C) uint8 array, C 1, 3 or 4, copied into a bitmap of that many bytes a pixel.
TBitmap ToBitmap(const py::array& aArray, const char* aWhat)
{
    // The view is C-contiguous and cast to uint8, but the dtype check below looks at the original
    // array, so for example a float array is refused rather than converted.
    const py::array_t<uint8_t, py::array::c_style | py::array::forcecast> a(aArray);
    if (aArray.dtype().kind() != 'u' || aArray.itemsize() != 1)
        throw py::type_error(std::string(aWhat) + " must be uint8");
    if (a.ndim() != 2 && a.ndim() != 3)
        throw py::value_error(std::string(aWhat) + " must be (H, W) or (H, W, C)");
    const int channels = a.ndim() == 3 ? static_cast<int>(a.shape(2)) : 1;
    if (channels != 1 && channels != 3 && channels != 4)
        throw py::value_error(std::string(aWhat) + " must have 1, 3 or 4 channels");
    const auto h = static_cast<int32_t>(a.shape(0)), w = static_cast<int32_t>(a.shape(1));
    if (h < 1 || w < 1)
        throw py::value_error(std::string(aWhat) + " is empty");
    TBitmap b;
    // 1, 3 and 4 channels map to A, BGR and BGRA. The bytes are copied as they come, with no
    // reordering of channels.
    b.SetSizeForOverwrite(w, h, channels == 1 ? TPixelFormat::A : channels == 3 ? TPixelFormat::BGR : TPixelFormat::BGRA);
    const size_t row = static_cast<size_t>(w) * channels;
    // Copied row by row because a bitmap's scanlines may be padded. Each source row is w ×
    // channels bytes, for example 640 × 3 = 1920.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(b.ScanLine(y), a.data() + y * row, row);
    return b;
}

// The reference is built once from the background and the spread. FMask is reused by every Mask
// call, and each result is copied out into a new array.
class TPyMaskModel {
public:
    TPyMaskModel(const py::array& aBackground, const py::array& aSpread, const fg::TMaskOptions& aOptions)
        : FOptions(aOptions)
    {
        const TBitmap background = ToBitmap(aBackground, "background");
        const TBitmap spread = ToBitmap(aSpread, "spread");
        if (spread.Width() != background.Width() || spread.Height() != background.Height() ||
            spread.PixelFormat() != background.PixelFormat())
            throw py::value_error("the spread must have the background's shape");
        fg::MakeReference(background, spread, FOptions, FReference);
    }

    py::array Mask(const py::array& aFrame)
    {
        // A frame must match the background in width, height and pixel format, so its channel
        // count must be the same too.
        const TBitmap frame = ToBitmap(aFrame, "a frame");
        if (frame.Width() != FReference.Background.Width() || frame.Height() != FReference.Background.Height() ||
            frame.PixelFormat() != FReference.Background.PixelFormat())
            throw py::value_error("every frame must have the background's shape");
        {
            // MaskFrame reads and writes only C++ bitmaps, so the GIL can be released around it.
            py::gil_scoped_release release;
            fg::MaskFrame(frame, FReference, FOptions, FMask);
        }
        // The mask comes back as an (H, W) array, one byte per pixel, copied row by row because
        // mask scanlines may be padded.
        py::array_t<uint8_t> out({FMask.Height(), FMask.Width()});
        for (int32_t y = 0; y < FMask.Height(); ++y)
            std::memcpy(out.mutable_data(y, 0), FMask.ScanLine(y), static_cast<size_t>(FMask.Width()));
        return out;
    }

private:
    fg::TMaskOptions FOptions;
    fg::TMaskReference FReference;
    TBitmap FMask;
};

} // namespace

void BindForeground(py::module_& m)
{
    py::class_<TPyMaskModel>(m, "MaskModel")
        .def(py::init([](const py::array& aBackground, const py::array& aSpread, int32_t aFloor, double aSpreadFactor,
                         bool aShadows, int32_t aMinBlob, int32_t aMaxHole) {
                 fg::TMaskOptions options;
                 options.Floor = aFloor;
                 options.Spread = aSpreadFactor;
                 options.Shadows = aShadows;
                 options.MinBlob = aMinBlob;
                 options.MaxHole = aMaxHole;
                 return std::make_unique<TPyMaskModel>(aBackground, aSpread, options);
             }),
             py::arg("background"), py::arg("spread"), py::arg("floor"), py::arg("spread_factor"), py::arg("shadows"),
             py::arg("min_blob"), py::arg("max_hole"))
        .def("mask", &TPyMaskModel::Mask, py::arg("frame"));
    // The option defaults are published so the Python side can use the same values as the library.
    m.attr("MASK_QUANTILE") = fg::TMaskOptions{}.Quantile;
    m.attr("MASK_FLOOR") = fg::TMaskOptions{}.Floor;
    m.attr("MASK_SPREAD") = fg::TMaskOptions{}.Spread;
}

} // namespace pyb
