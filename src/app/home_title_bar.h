#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace vexo {

// Measures of the phone home page's title bar: normal phones and the iPad.
struct HomeTitleSizes {
    int title = 18;
    int icon = 28;        // help and menu buttons
    int rightMargin = 2;  // after the menu button
    int height = 56;

    static HomeTitleSizes current();
};

// The title bar of the home page on phones: the application's name in the middle, and at the
// right end the help button, then the menu button.
class HomeTitleBar final : public QWidget {
    Q_OBJECT

  public:
    explicit HomeTitleBar(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QToolButton* helpButton() const { return help_; }
    QToolButton* menuButton() const { return menu_; }
    const HomeTitleSizes& sizes() const { return sizes_; }

  Q_SIGNALS:
    void helpClicked();
    void menuClicked();

  private:
    HomeTitleSizes sizes_;
    QLabel* title_;
    QToolButton* help_;
    QToolButton* menu_;
};

}  // namespace vexo
