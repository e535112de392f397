/*
 * Wraps a QTimer so that calls giving the state or interval it already has leave a running timer
 * alone, and passes each timeout on as tick.
 */
#include "session/form_timer.h"

namespace ts {

FormTimer::FormTimer(int intervalMs, QObject* parent) : QObject(parent), timer_(this) {
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &FormTimer::tick);
}

void FormTimer::setEnabled(bool on) {
    if (on == timer_.isActive()) return;
    if (on) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void FormTimer::setInterval(int ms) {
    if (ms == timer_.interval()) return;
    timer_.setInterval(ms);  // restarts a running timer with the new interval
}

}  // namespace ts
