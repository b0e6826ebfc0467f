// One QApplication for the whole test executable: widgets need it, and its event loop carries
// the timers and queued results the screens wait for. The bundled fonts are registered once, as
// the program does at start-up.
#include "app/style.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtGuiEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "vexo_gui_test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        vexo::style::installFonts();
    }
    void TearDown() override { app.reset(); }

  private:
    std::unique_ptr<QApplication> app;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtGuiEnvironment);

}  // namespace
