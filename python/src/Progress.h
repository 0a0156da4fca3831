#pragma once
// Progress for a Python callback: called with the GIL taken, from whichever thread the
// engine reports on; an exception the callback raises stops the work and is raised again.
#include <pybind11/pybind11.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace pyb {

namespace py = pybind11;

// (stage, fraction done 0..1 or negative when unknown); false: stop.
using TReport = std::function<bool(const std::string&, double)>;

class TPyProgress {
public:
    explicit TPyProgress(py::object aCallback) : FCallback(std::move(aCallback)) {}
    bool operator()(const std::string& aStage, double aFraction);
    TReport Report() { return [this](const std::string& s, double f) { return (*this)(s, f); }; }
    bool Failed();
    // With the GIL held: raises what the callback raised, if it did.
    void RaiseIfFailed();

private:
    py::object FCallback;
    std::mutex FLock;
    std::optional<py::error_already_set> FError;
};

} // namespace pyb
