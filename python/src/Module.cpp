// The extension module _pelundo: the libraries' managers started once, the build functions
// and the mergeable counts bound; the Python package pelundo wraps them.
#include "BgsBuild.h"
#include "Builds.h"
#include "CountsApi.h"
#include "Foreground.h"
#include "FollowApi.h"
#include "ImageLimits.h"
#include "Math2dModules.h"
#include "RastBGSWorkers.h"
#include "RastModules.h"
#include "UtilityModules.h"

#include <pybind11/stl.h>

namespace py = pybind11;

namespace {

// Checks that the memory budget and the thread count are not negative. The method and engine names
// are passed on unchecked here.
pyb::TBuildArgs Args(const std::string& aMethod, int64_t aMemory, const std::string& aEngine, int32_t aThreads,
                     py::object aProgress)
{
    if (aMemory < 0)
        throw py::value_error("the memory budget must not be negative");
    if (aThreads < 0)
        throw py::value_error("the number of threads must not be negative");
    return {aMethod, aMemory, aEngine, aThreads, std::move(aProgress)};
}

} // namespace

PYBIND11_MODULE(_pelundo, m)
{
    // The libraries' managers are started once, when the module is imported, before any binding
    // can run.
    InitializeUtilityModules();
    InitializeMath2dModules();
    InitializeRastModules();

    m.doc() = "Pelundo's engines for the Python package pelundo.";
    m.def("default_memory", &DefaultMemoryBudget, "The memory budget when none is given: a quarter of the RAM.");
    m.def("hardware_threads", &bgs::HardwareThreads);
    m.def("set_max_pixels", [](int64_t n) { ImageLimits::SetMaxPixels(n); });

    m.def(
        "build_stack",
        [](const py::array& aStack, const std::string& aMethod, int32_t aThreads, py::object aProgress) {
            // Stacks and lists are already in memory, so they always use the "memory" engine with
            // memory 0, which means the default budget.
            return pyb::BuildStack(aStack, Args(aMethod, 0, "memory", aThreads, std::move(aProgress)));
        },
        py::arg("stack"), py::arg("method"), py::arg("threads"), py::arg("progress"));
    m.def(
        "build_list",
        [](const py::sequence& aFrames, const std::string& aMethod, int32_t aThreads, py::object aProgress) {
            return pyb::BuildList(aFrames, Args(aMethod, 0, "memory", aThreads, std::move(aProgress)));
        },
        py::arg("frames"), py::arg("method"), py::arg("threads"), py::arg("progress"));
    m.def(
        "build_iterable",
        [](const py::object& aIterable, int64_t aExpected, const std::string& aMethod, int64_t aMemory,
           const std::string& aEngine, int32_t aThreads, py::object aProgress) {
            return pyb::BuildIterable(aIterable, aExpected,
                                      Args(aMethod, aMemory, aEngine, aThreads, std::move(aProgress)));
        },
        py::arg("iterable"), py::arg("expected"), py::arg("method"), py::arg("memory"), py::arg("engine"),
        py::arg("threads"), py::arg("progress"));
    m.def(
        "build_files",
        [](const std::vector<std::string>& aPaths, const std::string& aMethod, int64_t aMemory,
           const std::string& aEngine, int32_t aThreads, std::optional<std::string> aAlign, int64_t aStep,
           int64_t aFrames, double aStart, double aDuration, bool aKeepGoing, py::object aProgress) {
            // Aggregate initialisation follows TFileArgs' field order: Step, Frames, Start,
            // Duration, Align, KeepGoing.
            pyb::TFileArgs files{aStep, aFrames, aStart, aDuration, std::move(aAlign), aKeepGoing};
            return pyb::BuildFiles(aPaths, files, Args(aMethod, aMemory, aEngine, aThreads, std::move(aProgress)));
        },
        py::arg("paths"), py::arg("method"), py::arg("memory"), py::arg("engine"), py::arg("threads"),
        py::arg("align"), py::arg("step"), py::arg("frames"), py::arg("start"), py::arg("duration"),
        py::arg("keep_going"), py::arg("progress"));

    // The Counts and Pass classes, MaskModel and Follower are bound after the build functions.
    pyb::BindCounts(m);
    pyb::BindForeground(m);
    pyb::BindFollow(m);
}
