#pragma once

#include <QWidget>

#include <memory>

namespace vexo {

class QtWindowCloseService;
class ServiceRegistry;

// The program's one window: its content is 759 by 600 and cannot be resized or made full
// screen. It registers the native services the application reads and asks the application
// before it closes.
class MainWindow final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 759;
    static constexpr int kHeight = 600;

    explicit MainWindow(ServiceRegistry& registry, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows content as the whole of the window.
    void setContent(QWidget* content);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::shared_ptr<QtWindowCloseService> closeService_;
};

}  // namespace vexo
