#pragma once
// The foreground's masks for the Python package: a model made once from the background and
// the spread, then one mask per numpy frame.
#include <pybind11/pybind11.h>

namespace pyb {

void BindForeground(pybind11::module_& m);

} // namespace pyb
