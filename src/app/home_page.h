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
class HomeTitleBar;
class TCPServer;

// The home screen: on desktops the device list and the conversation side by side, filling the
// window; on phones a title bar with a help button and a menu over the device list, where a
// chosen device opens the conversation as a page of its own. Its logic is the HomeController;
// this view lays out the child screens, wires them to the controller and tells it when it has
// been drawn.
class MyHomePage final : public QWidget, public HomeView {
    Q_OBJECT

  public:
    static constexpr int kDividerWidth = 1;

    explicit MyHomePage(AppContext& context, std::unique_ptr<TCPServer> server = nullptr,
                        QWidget* parent = nullptr);
    ~MyHomePage() override;

    HomeController& controller() { return *controller_; }
    DeviceWidget* deviceWidget() const { return deviceWidget_; }
    // The desktop's conversation pane; null on phones.
    CommunicateWidget* conversationPane() const { return conversation_; }
    // The phones' title bar; null on desktops.
    HomeTitleBar* titleBar() const { return titleBar_; }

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
    void buildPhone();
    // Phone layout: the conversation with device as a page over the home page; the previews
    // are looked up again once it is closed.
    void openConversation(const DeviceInfo& device);
    void openMenu();
    // Acts on a menu entry by its text, compared with the texts of the current locale.
    void menuChosen(const QString& text);
    // Opens page over the home page; onClosed runs when it is closed.
    void push(QWidget* page, std::function<void()> onClosed = {});

    AppContext& context_;
    std::unique_ptr<HomeController> controller_;
    DeviceWidget* deviceWidget_ = nullptr;
    CommunicateWidget* conversation_ = nullptr;
    HomeTitleBar* titleBar_ = nullptr;
    std::vector<std::function<void()>> afterFrame_;
    bool shown_ = false;
};

}  // namespace vexo
