#pragma once

#include "app/home_controller.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace vexo {

class AppContext;
class CommunicateWidget;
class DeviceWidget;
class TCPServer;

// The home screen: on desktops the device list and the conversation side by side, filling the
// window. Its logic is the HomeController; this view lays out the child screens, wires them to
// the controller and tells it when it has been drawn.
class MyHomePage final : public QWidget, public HomeView {
    Q_OBJECT

  public:
    static constexpr int kDividerWidth = 1;

    explicit MyHomePage(AppContext& context, std::unique_ptr<TCPServer> server = nullptr,
                        QWidget* parent = nullptr);
    ~MyHomePage() override;

    HomeController& controller() { return *controller_; }
    DeviceWidget* deviceWidget() const { return deviceWidget_; }
    CommunicateWidget* conversationPane() const { return conversation_; }

    // Draws the whole screen anew (its children too) and schedules the search that follows
    // every drawing.
    void rebuild();

    void afterFirstFrame(std::function<void()> done) override;
    void closeTopPage() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void buildDesktop();

    AppContext& context_;
    std::unique_ptr<HomeController> controller_;
    DeviceWidget* deviceWidget_ = nullptr;
    CommunicateWidget* conversation_ = nullptr;
    std::vector<std::function<void()>> afterFrame_;
    bool shown_ = false;
};

}  // namespace vexo
