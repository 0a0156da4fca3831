// The method names Python callers pass and get back.
#include "Methods.h"

#include <pybind11/pybind11.h>

namespace pyb {

TBGSMethod MethodNamed(const std::string& aName)
{
    if (aName == "median")
        return TBGSMethod::bmMedian;
    if (aName == "average" || aName == "mean")
        return TBGSMethod::bmAverage;
    throw pybind11::value_error("unknown method '" + aName + "' (use median or average)");
}

std::string MethodName(TBGSMethod aMethod) { return aMethod == TBGSMethod::bmMedian ? "median" : "average"; }

} // namespace pyb
