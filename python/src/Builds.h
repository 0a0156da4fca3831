#pragma once
// The module's background functions: numpy frames read in place, re-iterables read once per
// pass, and paths read as pelundo-bgs reads them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

class TBitmap;

namespace pyb {

namespace py = pybind11;

struct TBuildArgs {
    std::string Method = "median";
    int64_t Memory = 0;          // bytes; 0: the default budget
    std::string Engine = "auto";
    int32_t Threads = 0;
    py::object Progress = py::none();
};

struct TFileArgs {
    int64_t Step = 1, Frames = 0;
    double Start = 0, Duration = 0;
    std::optional<std::string> Align; // a model name, or "" for the default
    bool KeepGoing = false;
};

// A background as an RGB array (height, width, 3), whatever its pixel format.
py::array RgbOf(const TBitmap& aBackground);

py::array BuildStack(const py::array& aStack, const TBuildArgs& aArgs);
py::array BuildList(const py::sequence& aFrames, const TBuildArgs& aArgs);
py::array BuildIterable(const py::object& aIterable, int64_t aExpected, const TBuildArgs& aArgs);
// (H, W, 3) RGB.
py::array BuildFiles(const std::vector<std::string>& aPaths, const TFileArgs& aFiles, const TBuildArgs& aArgs);

} // namespace pyb
