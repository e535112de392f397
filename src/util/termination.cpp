/*
 * Holds the process-wide terminating flag, which starts false.
 */
#include "util/termination.h"

namespace ts {

namespace {
bool gTerminating = false;
}  // namespace

bool isTerminating() {
    return gTerminating;
}

void setTerminating(bool on) {
    gTerminating = on;
}

}  // namespace ts
