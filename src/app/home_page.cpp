#include "app/home_page.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/home_title_bar.h"
#include "app/navigator.h"
#include "app/style.h"
#include "app/tools.h"
#include "chat/tcpserver.h"
#include "generated/l10n.h"
#include "screens/about_widget.h"
#include "screens/communicate_widget.h"
#include "screens/device_widget.h"
#include "screens/popup_menu.h"
#include "screens/settings_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace vexo {

namespace {

// The thin line between the device list and the conversation, casting a soft shadow to the left.
QWidget* makeDivider(QWidget* parent) {
    auto* divider = new QWidget(parent);
    divider->setFixedWidth(MyHomePage::kDividerWidth);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, style::divider);
    divider->setPalette(palette);
    auto* shadow = new QGraphicsDropShadowEffect(divider);
    shadow->setOffset(-1, 0);
    shadow->setBlurRadius(6);
    shadow->setColor(QColor(0, 0, 0, 60));
    divider->setGraphicsEffect(shadow);
    return divider;
}

}  // namespace

MyHomePage::MyHomePage(AppContext& context, std::unique_ptr<TCPServer> server, QWidget* parent)
    : QWidget(parent),
      context_(context),
      controller_(std::make_unique<HomeController>(context, *this, std::move(server))) {
    if (Tools::isPhone()) {
        buildPhone();
    } else {
        buildDesktop();
    }
}

MyHomePage::~MyHomePage() {
    // The children go first: their screen handles detach before the controller shuts down.
    delete deviceWidget_;
    delete conversation_;
    controller_.reset();
}

void MyHomePage::buildDesktop() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    HomeController* controller = controller_.get();
    deviceWidget_ =
        new DeviceWidget([controller](DeviceInfo& device) { controller->desktopSelection(device); },
                         [controller](bool) { controller->refresh(); }, this);
    row->addWidget(deviceWidget_);
    row->addWidget(makeDivider(this));
    conversation_ = new CommunicateWidget(
        std::nullopt,
        [controller](const QString& event, const QString& value) {
            controller->desktopConversationEvent(event, value);
        },
        this);
    row->addWidget(conversation_);
}

void MyHomePage::buildPhone() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBar_ = new HomeTitleBar(S::of().appName(), this);
    connect(titleBar_, &HomeTitleBar::helpClicked, this, [this] { push(new AboutWidget); });
    connect(titleBar_, &HomeTitleBar::menuClicked, this, &MyHomePage::openMenu);
    column->addWidget(titleBar_);
    HomeController* controller = controller_.get();
    deviceWidget_ = new DeviceWidget([this](DeviceInfo& device) { openConversation(device); },
                                     [controller](bool) { controller->refresh(); }, this);
    column->addWidget(deviceWidget_, 1);
}

void MyHomePage::openConversation(const DeviceInfo& device) {
    // A page still open when the program ends may outlive the home page and its controller.
    QPointer<HomeController> controller = controller_.get();
    auto* page =
        new CommunicateWidget(device, [controller](const QString& event, const QString& value) {
            if (controller) {
                controller->phoneConversationEvent(event, value);
            }
        });
    AppContext& context = context_;
    push(page, [&context] {
        // What was sent or deleted on the page shows in the previews now.
        if (DeviceScreen* devices = context.devicekey().resolve()) {
            devices->updateLastMessage();
        }
    });
}

void MyHomePage::openMenu() {
    const S s = S::of();
    const QList<PopupMenu::Entry> entries{
        {s.facebook()}, {s.rate()}, {s.share()}, {s.settings()}, {s.about()}};
    auto* menu = new PopupMenu(
        entries, [this](const QString& text) { menuChosen(text); }, this);
    menu->popupBelow(titleBar_->menuButton());
}

void MyHomePage::menuChosen(const QString& text) {
    const S s = S::of();
    if (text == s.facebook()) {
        controller_->openSocialPage();
    } else if (text == s.rate()) {
        controller_->rateApp();
    } else if (text == s.share()) {
        controller_->shareApp();
    } else if (text == s.settings()) {
        push(new SettingsWidget);
    } else if (text == s.about()) {
        push(new AboutWidget);
    }
}

void MyHomePage::push(QWidget* page, std::function<void()> onClosed) {
    // After the back action the program is ending: a page opened in the moment before the home
    // page closes would be closed in its place and leave the program running with nothing behind.
    if (controller_->isShutDown()) {
        delete page;
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->push(page, std::move(onClosed));
    } else {
        console(QStringLiteral("no page to open over"));
        delete page;
    }
}

void MyHomePage::rebuild() {
    if (deviceWidget_) {
        deviceWidget_->rebuild();
    }
    // On phones the conversation is a page of its own, not part of this screen.
    if (conversation_) {
        if (ConversationScreen* conversation = context_.commukey().resolve()) {
            conversation->redraw();
        }
    }
    controller_->drawn();
}

void MyHomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) {
        return;
    }
    shown_ = true;
    controller_->firstShow();
    // A change of screen or of its density is a new drawing of the whole screen.
    if (QWindow* handle = window()->windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, [this] { rebuild(); });
    }
    // The child screens drew themselves as they were shown, just before this.
    controller_->drawn();
}

void MyHomePage::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (afterFrame_.empty()) {
        return;
    }
    // After this frame is on screen, not while it is being painted.
    QTimer::singleShot(0, this, [calls = std::move(afterFrame_)] {
        for (const auto& call : calls) {
            call();
        }
    });
    afterFrame_.clear();
}

void MyHomePage::afterFirstFrame(std::function<void()> done) {
    afterFrame_.push_back(std::move(done));
    update();
}

void MyHomePage::closeTopPage() {
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pop();
    } else {
        window()->close();
    }
}

}  // namespace vexo
