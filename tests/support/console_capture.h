#pragma once

#include "app/console.h"

#include <QStringList>

namespace vexo::testing {

// Collects the console lines written while it lives.
class ConsoleCapture final {
  public:
    ConsoleCapture() {
        setConsoleTap([this](const QString& line) { lines << line; });
    }
    ~ConsoleCapture() { setConsoleTap({}); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // How many lines contain part.
    qsizetype count(const QString& part) const {
        qsizetype n = 0;
        for (const QString& line : lines) {
            n += line.contains(part) ? 1 : 0;
        }
        return n;
    }
    bool has(const QString& part) const { return count(part) > 0; }

    QStringList lines;
};

}  // namespace vexo::testing
