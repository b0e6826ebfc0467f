/*
 * Records each bar colour request as a background colour and dark-icon flag, in call order, and
 * counts portrait locks.
 */
#pragma once

#include "platform/system_bars_service.h"

#include <QColor>
#include <QList>
#include <QPair>

namespace vexo::testing {

class FakeSystemBars final : public SystemBarsService {
  public:
    QList<QPair<QColor, bool>> colored;
    int portraitLocks = 0;
    void setBarColors(const QColor& background, bool darkIcons) override {
        colored.append({background, darkIcons});
    }
    void lockPortrait() override { ++portraitLocks; }
};

}  // namespace vexo::testing
