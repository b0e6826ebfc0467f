/*
 * Writes log lines to standard output and to an optional tap under one mutex, so lines from
 * concurrent threads stay whole.
 */
#include "app/console.h"

#include <cstdio>
#include <mutex>

namespace vexo {
namespace {

std::mutex g_mutex;
std::function<void(const QString&)> g_tap;

}  // namespace

void console(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(g_mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    if (g_tap) {
        // The tap runs with the mutex held, so it must not call console or setConsoleTap itself.
        g_tap(line);
    }
}

void setConsoleTap(std::function<void(const QString&)> tap) {
    std::lock_guard lock(g_mutex);
    g_tap = std::move(tap);
}

}  // namespace vexo
