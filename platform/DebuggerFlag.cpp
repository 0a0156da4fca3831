/*
 * Answers whether a tracer is attached by reading TracerPid from /proc/self/status on every call,
 * unless a test has forced the answer.
 */
#include "DebuggerFlag.h"

#include <atomic>
#include <fstream>
#include <string>

namespace {

// -1: ask the system, 0 / 1: forced.
std::atomic<int> gForced{-1};

bool TracerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = "TracerPid:";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const size_t digit = line.find_first_not_of(" \t", key.size());
        // TracerPid followed by 0 means no tracer, any other value such as 1234 means one; a
        // missing line or file gives false.
        return digit != std::string::npos && line.compare(digit, std::string::npos, "0") != 0;
    }
    return false;
}

} // namespace

bool IsDebuggerPresent()
{
    const int forced = gForced.load();
    return forced >= 0 ? forced == 1 : TracerAttached();
}

void ForceDebuggerPresent(std::optional<bool> aPresent) { gForced = aPresent ? int(*aPresent) : -1; }
