#pragma once
// Developer mode: the process runs under a debugger (a tracer is attached).
#include <optional>

bool IsDebuggerPresent();

// Tests force the answer; std::nullopt returns to asking the system.
void ForceDebuggerPresent(std::optional<bool> aPresent);
