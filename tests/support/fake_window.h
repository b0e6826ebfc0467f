#pragma once

#include "platform/window_close_service.h"
#include "platform/window_service.h"

#include <QSize>
#include <QStringList>

namespace vexo::testing {

// Records what the application asks of the desktop window, in order.
class FakeWindowService final : public WindowService {
  public:
    QStringList calls;
    void setMinimumSize(QSize s) override { calls << QStringLiteral("min %1x%2").arg(s.width()).arg(s.height()); }
    void setMaximumSize(QSize s) override { calls << QStringLiteral("max %1x%2").arg(s.width()).arg(s.height()); }
    void setFullScreen(bool on) override { calls << (on ? QStringLiteral("fullscreen on") : QStringLiteral("fullscreen off")); }
};

// Holds the close handler the application registers; close() plays the window's close button.
class FakeWindowClose final : public WindowCloseService {
  public:
    Handler handler;
    void setCloseHandler(Handler h) override { handler = std::move(h); }
    bool close() { return !handler || handler(); }
};

}  // namespace vexo::testing
