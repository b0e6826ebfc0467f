#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace vexo {

// Turns the termination signals into a Qt signal on the event loop, where the program can leave
// the network cleanly (a logout or `kill` sends SIGTERM, Ctrl+C SIGINT).
class UnixSignals final : public QObject {
    Q_OBJECT

  public:
    // Watches signals from now on; one watcher per process.
    explicit UnixSignals(std::initializer_list<int> signals, QObject* parent = nullptr);
    ~UnixSignals() override;

  Q_SIGNALS:
    void received(int signal);

  private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vexo
