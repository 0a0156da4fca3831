// pelundo-bgs --follow: the options handed to the live library, the signals that end the run.
#include "BgsFollow.h"

#include "LiveFollow.h"

#include <atomic>
#include <csignal>

namespace {

// Set by the signal handler and read by the follow loop through StopFlag.
std::atomic<bool> gStop{false};
// A signal handler may only touch lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int) { gStop.store(true, std::memory_order_relaxed); }

} // namespace

int RunFollow(const TBgsOptions& aOptions, FILE* aOut, FILE* aErr)
{
    TFollowOptions follow;
    follow.Source = aOptions.Inputs.front();
    follow.Stream.Timeout = aOptions.Timeout;
    follow.Stream.RtspOverUdp = aOptions.RtspOverUdp;
    follow.Window = aOptions.FollowWindow;
    follow.Sample = aOptions.FollowSample;
    follow.Every = aOptions.FollowEvery;
    follow.Method = aOptions.Method;
    follow.Memory = aOptions.Memory;
    follow.SpillDir = aOptions.SpillDir;
    follow.StopFlag = &gStop;
    // Bad follow options end with status 2 before any handler is installed.
    if (const QString why = follow.Check(); !why.isEmpty()) {
        std::fprintf(aErr, "pelundo-bgs: %s\n", qPrintable(why));
        return 2;
    }
    // Cleared so that a stop from an earlier run does not end this one at once.
    gStop = false;
    // Zeroed: no flags, and the mask is emptied below.
    struct sigaction action = {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const bool quiet = aOptions.Quiet;
    QString error;
    // Each line goes to aOut and is flushed at once, unless quiet. The library's status becomes
    // the exit status, and its error text goes to aErr.
    const int status = FollowToFiles(follow, aOptions.Output, aOptions.Save,
                                     [&](const QString& aLine) {
                                         if (!quiet) {
                                             std::fprintf(aOut, "%s\n", qPrintable(aLine));
                                             std::fflush(aOut);
                                         }
                                     },
                                     error);
    if (!error.isEmpty())
        std::fprintf(aErr, "pelundo-bgs: %s\n", qPrintable(error));
    return status;
}
