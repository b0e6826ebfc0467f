/*
 * Names the application and builds the window, whose constructor registers the native services,
 * before startApp reads them; then runs the Qt event loop.
 */
#include "app/app_context.h"
#include "app/my_app.h"
#include "host/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VEXO"));
    QApplication::setApplicationVersion(QStringLiteral(VEXO_VERSION));

    vexo::MainWindow window(vexo::processServices());
    window.setContent(vexo::startApp(window));
    window.show();
    return QApplication::exec();
}
