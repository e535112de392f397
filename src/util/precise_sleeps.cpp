/*
 * On Linux, lowers the calling thread's timer slack to 1 ns for the object's lifetime and restores
 * the old value on destruction.
 */
#include "util/precise_sleeps.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace ts {

PreciseSleeps::PreciseSleeps() {
#ifdef __linux__
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    // before_ is set only when both the read and the write succeeded, so the destructor restores
    // only a change that was actually made.
    if (slack >= 0 && prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0) before_ = slack;
#endif
}

PreciseSleeps::~PreciseSleeps() {
#ifdef __linux__
    if (before_ >= 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(before_), 0, 0, 0);
#endif
}

}  // namespace ts
