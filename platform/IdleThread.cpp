// The calling thread moved to the idle scheduling class.
#include "IdleThread.h"

#include <pthread.h>
#include <sched.h>

bool RunThisThreadWhenIdle()
{
    sched_param param{};
    param.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
}
