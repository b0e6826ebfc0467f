#pragma once

#include <QWidget>

namespace vexo {

class AppContext;
class MyHomePage;
class Navigator;

// The application root: the theme, the interface locale and the home page, with the pages
// pushed over it; on phones also the system bars, the upright screen and the back action.
class MyApp final : public QWidget {
    Q_OBJECT

  public:
    explicit MyApp(AppContext& context, QWidget* parent = nullptr);

    Navigator* navigator() const { return navigator_; }
    MyHomePage* home() const { return home_; }

    // The theme every screen draws with: a blue primary colour on a light grey page.
    static void applyTheme();

  private:
    // Phones: the system bars and orientation, and the back action.
    void dressPhoneScreen(AppContext& context);

    Navigator* navigator_;
    MyHomePage* home_;
};

// The program's start-up inside the host's window, in its order: the background service on
// Android, the download server everywhere else, the advertising network on phones, the device
// facts, then the application root. The termination signals run the home page's shutdown
// before the program quits. Returns the root, which host shows as its whole content.
MyApp* startApp(QWidget& host);

// Starts initialising the phones' advertising network; not waited for.
void startAdvertising(AppContext& context);

}  // namespace vexo
