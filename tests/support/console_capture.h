#pragma once

#include "app/console.h"

#include <QStringList>

#include <mutex>

namespace vexo::testing {

// Collects the console lines written while it lives. Lines may come from another thread (the
// background service, the database worker) while a test is looking for one, so count() and has()
// read under the same lock the tap writes under; `lines` itself is for tests on one thread.
class ConsoleCapture final {
  public:
    ConsoleCapture() {
        setConsoleTap([this](const QString& line) {
            std::lock_guard lock(mutex_);
            lines << line;
        });
    }
    ~ConsoleCapture() { setConsoleTap({}); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // How many lines contain part.
    qsizetype count(const QString& part) const {
        std::lock_guard lock(mutex_);
        qsizetype n = 0;
        for (const QString& line : lines) {
            n += line.contains(part) ? 1 : 0;
        }
        return n;
    }
    bool has(const QString& part) const { return count(part) > 0; }

    QStringList lines;

  private:
    mutable std::mutex mutex_;
};

}  // namespace vexo::testing
