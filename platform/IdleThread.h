#pragma once
// Work that should only use CPU time nothing else wants: the calling thread runs when a
// processor would otherwise idle (Linux SCHED_IDLE).

// False when the system refused; the thread then keeps its priority.
bool RunThisThreadWhenIdle();
