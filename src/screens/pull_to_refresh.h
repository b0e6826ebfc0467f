#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;

namespace vexo {

// Pulling a list down from its top, by touch or with the mouse, asks for a refresh: once per
// pull, as soon as the pull is long enough. While the pull is too short a spinner comes down from
// the top of the list and winds up with it; it goes at once when the refresh starts or the pull is
// let go. Taps and scrolling go on as before.
class PullToRefresh final : public QObject {
  public:
    // How far the list must be pulled, in logical units.
    static constexpr int kPullDistance = 80;

    PullToRefresh(QAbstractScrollArea* area, std::function<void()> refresh);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Shows how far the pull has come, 0..1; below 0 hides it.
    void showProgress(qreal progress);

    QPointer<QAbstractScrollArea> area_;
    QPointer<QWidget> indicator_;
    std::function<void()> refresh_;
    bool pulling_ = false;
    qreal startY_ = 0;
};

}  // namespace vexo
