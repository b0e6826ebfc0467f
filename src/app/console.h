#pragma once

#include <QString>

#include <functional>

namespace vexo {

// Writes one plain line to the console (standard output), as the program's log.
void console(const QString& line);

// Routes console lines elsewhere as well (tests listen here); an empty function removes the tap.
void setConsoleTap(std::function<void(const QString&)> tap);

}  // namespace vexo
