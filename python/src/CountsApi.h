#pragma once
// The mergeable counts for other schedulers: a pass's thresholds (Pass) count blocks of
// frames into counts (Counts) that add up across blocks and processes, and the summed counts
// give the next pass or, once nothing is open, the background.
#include <pybind11/pybind11.h>

namespace pyb {

void BindCounts(pybind11::module_& aModule);

} // namespace pyb
