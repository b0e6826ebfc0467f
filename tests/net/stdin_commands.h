#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <unistd.h>

#include <functional>
#include <string>

namespace vexo::testing {

// Reads commands from standard input, one per line, on the event loop; the end of input is
// reported as well. For the probe programs that tests drive from outside.
class StdinCommands final : public QObject {
  public:
    StdinCommands(std::function<void(const std::string&)> onCommand, std::function<void()> onEnd,
                  QObject* parent = nullptr)
        : QObject(parent), input_(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&input_, &QSocketNotifier::activated, this,
                [this, onCommand = std::move(onCommand), onEnd = std::move(onEnd)] {
                    char buffer[256];
                    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                    if (n <= 0) {
                        input_.setEnabled(false);
                        if (onEnd) {
                            onEnd();
                        }
                        return;
                    }
                    pending_.append(buffer, static_cast<size_t>(n));
                    size_t newline;
                    while ((newline = pending_.find('\n')) != std::string::npos) {
                        const std::string command = pending_.substr(0, newline);
                        pending_.erase(0, newline + 1);
                        onCommand(command);
                    }
                });
    }

  private:
    QSocketNotifier input_;
    std::string pending_;
};

}  // namespace vexo::testing
