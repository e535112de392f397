/*
 * Turns termination signals into an orderly quit. The handler only writes one byte to a socket
 * pair. A QSocketNotifier on the pair's other end runs in the event loop, closes each visible
 * top-level window and quits the application.
 */
#include "app/quit_signals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

#include "util/termination_signals.h"
#endif

namespace ts {

#ifndef _WIN32
namespace {

// Stays -1 until setup succeeds; the read end set is what makes a second call return at once.
int gSignalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const auto n = ::write(gSignalPipe[1], &c, 1);
}

}  // namespace

void quitOnTerminationSignals() {
    if (gSignalPipe[0] >= 0) return;
    // When the pair cannot be made, the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return;
    auto* notifier =
        new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char c = 0;
        [[maybe_unused]] const auto n = ::read(gSignalPipe[0], &c, 1);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isWindow() && w->isVisible()) w->close();
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : terminationSignals()) ::sigaction(sig, &sa, nullptr);
}
#else
void quitOnTerminationSignals() {}
#endif

}  // namespace ts
