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

    bool contains(const QString& prefix) const {
        for (const QString& line : lines) {
            if (line.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    }

    QStringList lines;
};

}  // namespace vexo::testing
