#pragma once

#include <QObject>
#include <QTimer>

namespace ts {

/// A timer that restarts only when it is switched on or given a new interval; setting the
/// state or interval it already has changes nothing. Its ticks arrive on the thread it
/// lives on; a tick that falls due while that thread is busy waits, and several never pile
/// up: at most one is waiting when the thread is free again.
class FormTimer final : public QObject {
    Q_OBJECT
  public:
    FormTimer(int intervalMs, QObject* parent);
    void setEnabled(bool on);
    bool enabled() const { return timer_.isActive(); }
    void setInterval(int ms);
    int interval() const { return timer_.interval(); }

  signals:
    void tick();

  private:
    QTimer timer_;
};

}  // namespace ts
