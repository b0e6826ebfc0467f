/*
 * Keeps the process-wide platform choice. It starts as the one fixed at compile time and can be
 * replaced through setPlatform, while buildPlatform keeps answering the compiled one.
 */
#include "platform/platform.h"

#include <atomic>

namespace vexo {
namespace {

// iOS is tested before __APPLE__, which iOS builds also define, and anything unmatched counts as
// linux.
constexpr Platform kBuildPlatform =
#if defined(Q_OS_ANDROID) || defined(__ANDROID__)
    Platform::android;
#elif defined(Q_OS_IOS)
    Platform::ios;
#elif defined(__APPLE__)
    Platform::macos;
#elif defined(_WIN32)
    Platform::windows;
#else
    Platform::linux;
#endif

std::atomic<Platform> g_platform{kBuildPlatform};

}  // namespace

Platform currentPlatform() {
    return g_platform.load(std::memory_order_relaxed);
}

void setPlatform(Platform platform) {
    g_platform.store(platform, std::memory_order_relaxed);
}

Platform buildPlatform() {
    return kBuildPlatform;
}

QString platformCode(Platform platform) {
    switch (platform) {
        case Platform::android:
            return QStringLiteral("01");
        case Platform::macos:
            return QStringLiteral("02");
        case Platform::ios:
            return QStringLiteral("03");
        case Platform::windows:
            return QStringLiteral("04");
        case Platform::linux:
            return QStringLiteral("05");
    }
    // Reached only for a value outside the five enumerators.
    return QString();
}

}  // namespace vexo
