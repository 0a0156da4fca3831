#pragma once
// pelundo.follow's engine: a rolling background of a stream or video file (LiveFollow.h).
#include <pybind11/pybind11.h>

namespace pyb {

// Binds _pelundo.Follower.
void BindFollow(pybind11::module_& aModule);

} // namespace pyb
