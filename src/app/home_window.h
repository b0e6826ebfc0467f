#pragma once

#include "app/screens_api.h"

#include <QWidget>

class QListWidget;

namespace vexo {

// The program's one window, 759 by 600: the peers on the network, kept up to date by discovery.
class HomeWindow final : public QWidget, public DeviceScreen {
    Q_OBJECT

  public:
    explicit HomeWindow(QWidget* parent = nullptr);
    ~HomeWindow() override;

    void updateDevices(DeviceList& devices) override;
    void newMessage(const Message&) override {}
    void updateLastMessage() override {}

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QListWidget* list_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace vexo
