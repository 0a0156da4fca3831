#pragma once
// The method names Python callers pass and get back.
#include "RastBGSManage.h"

#include <string>

namespace pyb {

// "median", "average" (or "mean"); anything else raises ValueError.
TBGSMethod MethodNamed(const std::string& aName);
std::string MethodName(TBGSMethod aMethod);

} // namespace pyb
