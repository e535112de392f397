/*
 * Lists the termination signals to handle, leaving out SIGINT and SIGHUP when their current
 * disposition is SIG_IGN.
 */
#include "util/termination_signals.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace ts {

std::vector<int> terminationSignals() {
    std::vector<int> out;
#ifndef _WIN32
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        // sa_handler is compared only without SA_SIGINFO, because that flag selects sa_sigaction;
        // a failed query counts as not ignored.
        const bool ignored = ::sigaction(sig, nullptr, &now) == 0 &&
                             (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
        if (sig == SIGTERM || !ignored) out.push_back(sig);
    }
#endif
    return out;
}

}  // namespace ts
