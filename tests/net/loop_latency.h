#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <time.h>

#include <algorithm>

namespace vexo::testing {

// How late the event loop of the thread it lives on gets round to a short repeating timer: the
// longest time the loop was kept from its other events (input, painting, sockets) since the
// last reset. A tick that comes later than its interval measures the stall that held it up.
// Beside it goes the most processor time the thread itself used between two ticks: a stall
// much longer than that is time the system gave to other threads and programs, which a busy
// machine adds to any program.
class LoopLatency final : public QObject {
  public:
    static constexpr int kIntervalMs = 5;

    struct Stall {
        double ms = 0;
        double busyMs = 0;  // the most the thread itself ran between two ticks, past the interval
    };

    explicit LoopLatency(QObject* parent = nullptr) : QObject(parent) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kIntervalMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 gap = clock_.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            clock_.start();
            worst_ = std::max(worst_, gap - qint64{kIntervalMs} * 1000000);
            worstBusy_ = std::max(worstBusy_, cpu - lastCpu_ - qint64{kIntervalMs} * 1000000);
            lastCpu_ = cpu;
        });
        clock_.start();
        lastCpu_ = threadCpuNs();
        timer_.start();
    }

    // The longest stall since the last call; starts a new measurement.
    Stall take() {
        const Stall worst{static_cast<double>(worst_) / 1e6, static_cast<double>(worstBusy_) / 1e6};
        worst_ = 0;
        worstBusy_ = 0;
        return worst;
    }

  private:
    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64{now.tv_sec} * 1000000000 + now.tv_nsec;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastCpu_ = 0;
    qint64 worst_ = 0;
    qint64 worstBusy_ = 0;
};

}  // namespace vexo::testing
