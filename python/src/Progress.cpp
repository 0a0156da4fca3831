// A Python progress callback behind the engines' progress functions.
#include "Progress.h"

namespace pyb {

bool TPyProgress::operator()(const std::string& aStage, double aFraction)
{
    std::lock_guard<std::mutex> lock(FLock);
    // After the callback has raised once, each later report returns false without entering Python,
    // so the engine keeps being told to stop.
    if (FError)
        return false;
    if (FCallback.is_none())
        return true;
    py::gil_scoped_acquire gil;
    try {
        if (aFraction < 0)
            FCallback(aStage, py::none());
        else
            FCallback(aStage, aFraction);
        return true;
    } catch (py::error_already_set& e) {
        // The exception is kept rather than thrown here, because this can run on an engine thread;
        // RaiseIfFailed throws it later.
        FError = std::move(e);
        return false;
    }
}

bool TPyProgress::Failed()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FError.has_value();
}

void TPyProgress::RaiseIfFailed()
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FError) {
        // The error is taken out and cleared before it is thrown, so a second call raises nothing.
        py::error_already_set e = std::move(*FError);
        FError.reset();
        throw e;
    }
}

} // namespace pyb
