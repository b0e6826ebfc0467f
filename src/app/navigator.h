#pragma once

#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <vector>

namespace vexo {

// The pages of one window: the home page at the bottom and the pages pushed over it, of which
// only the topmost is shown.
class Navigator final : public QStackedWidget {
    Q_OBJECT

  public:
    explicit Navigator(QWidget* parent = nullptr);

    void setHome(QWidget* home);
    // Shows page over the others and owns it; onClosed runs once the page has been closed.
    void push(QWidget* page, std::function<void()> onClosed = {});
    // Closes the topmost page. With nothing pushed, the home page is the topmost page and its
    // window closes.
    void pop();
    // Pages pushed over the home page.
    int depth() const { return static_cast<int>(pages_.size()); }
    QWidget* top() const;

    // The navigator that holds widget, or null.
    static Navigator* of(const QWidget* widget);

  private:
    struct Page {
        QPointer<QWidget> widget;
        std::function<void()> onClosed;
    };
    QPointer<QWidget> home_;
    std::vector<Page> pages_;
};

}  // namespace vexo
