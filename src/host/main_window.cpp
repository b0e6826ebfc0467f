/*
 * Builds the fixed-size window with an empty, margin-free layout that setContent fills. It
 * registers the Qt services into the given registry and lets the close service refuse a close.
 */
#include "host/main_window.h"

#include "host/qt_services.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace vexo {

MainWindow::MainWindow(ServiceRegistry& registry, QWidget* parent)
    : QWidget(parent), closeService_(std::make_shared<QtWindowCloseService>()) {
    setWindowTitle(QStringLiteral("VEXO"));
    // A fixed size leaves the window manager nothing to resize or maximise.
    setFixedSize(kWidth, kHeight);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowFullscreenButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window keeps its own handle on the close service so closeEvent can ask it; the registry
    // receives that same object.
    RegisterGeneratedPlugins(registry, this, closeService_);
}

MainWindow::~MainWindow() = default;

void MainWindow::setContent(QWidget* content) {
    layout()->addWidget(content);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeService_->allowClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace vexo
