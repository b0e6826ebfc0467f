#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace vexo::testing {

// How late the event loop of the thread it lives on gets round to a short repeating timer: the
// longest time the loop was kept from its other events (input, painting, sockets) since the
// last reset. A tick that comes later than its interval measures the stall that held it up.
class LoopLatency final : public QObject {
  public:
    static constexpr int kIntervalMs = 5;

    explicit LoopLatency(QObject* parent = nullptr) : QObject(parent) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kIntervalMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 gap = clock_.nsecsElapsed();
            clock_.start();
            worst_ = std::max(worst_, gap - qint64{kIntervalMs} * 1000000);
        });
        clock_.start();
        timer_.start();
    }

    // The longest stall since the last call, in milliseconds; starts a new measurement.
    double takeWorstMs() {
        const double worst = static_cast<double>(worst_) / 1e6;
        worst_ = 0;
        return worst;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
};

}  // namespace vexo::testing
