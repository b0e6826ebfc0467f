/*
 * A fixed-size window that lists the peers, rebuilding the list from the device registry each time
 * updateDevices is called. It attaches itself to the context's devicekey on construction and
 * detaches in its destructor. It starts SSDP discovery on its first show, and the discovery
 * callback records each announcement. It stops discovery once, on close.
 */
#include "app/home_window.h"

#include "app/app_context.h"
#include "app/discovery_record.h"
#include "discovery/ssdp.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>

namespace vexo {

HomeWindow::HomeWindow(QWidget* parent) : QWidget(parent), list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("VEXO"));
    setFixedSize(759, 600);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_->setFixedWidth(239);
    layout->addWidget(list_);
    layout->addStretch(1);
    // From here the window is reachable through devicekey; the destructor's detach undoes this.
    context().devicekey().attach(this);
}

HomeWindow::~HomeWindow() {
    context().devicekey().detach(this);
}

void HomeWindow::updateDevices(DeviceList& devices) {
    list_->clear();
    for (const DeviceInfo& device : devices) {
        list_->addItem(device.deviceName + QLatin1Char('\n') + device.ipAddress);
    }
}

void HomeWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event comes on each showing, so started_ keeps discovery from being started a second
    // time.
    if (started_) {
        return;
    }
    started_ = true;
    AppContext& ctx = context();
    ctx.deviceSSDP().start([&ctx](const QString& text, const QString& address) {
        // Each discovery text, with its sender's address, goes to updateDiscoveryRecord together
        // with the registry and devicekey.
        updateDiscoveryRecord(ctx.listDevices(), ctx.devicekey(), text, address);
    });
}

void HomeWindow::closeEvent(QCloseEvent* event) {
    // A close event can come more than once, and stopped_ lets stop run only the first time.
    if (!stopped_) {
        stopped_ = true;
        context().deviceSSDP().stop();  // peers hear the leave notice
    }
    QWidget::closeEvent(event);
}

}  // namespace vexo
