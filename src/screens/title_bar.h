#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace vexo {

// The top bar of a secondary page: a back button at the left and the page's title centred over
// the whole width.
class TitleBar final : public QWidget {
    Q_OBJECT

  public:
    explicit TitleBar(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    // Puts widget at the right end of the bar (a page's own action, such as a delete button).
    void setTrailing(QWidget* widget);

  Q_SIGNALS:
    void backClicked();

  private:
    QToolButton* back_;
    QWidget* trailing_ = nullptr;
    QLabel* title_;
};

}  // namespace vexo
