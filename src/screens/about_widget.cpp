/*
 * Shows the about page. On its first showing the widget builds its content and asks AboutState for
 * the version, which reads it from the package information service on a zero-delay timer and
 * signals it back. Each signal makes the widget throw away its content and build it again, so the
 * version line then carries the answer.
 */
#include "screens/about_widget.h"

#include "app/app_context.h"
#include "app/global.h"
#include "app/navigator.h"
#include "app/style.h"
#include "platform/package_info_service.h"
#include "platform/service_registry.h"
#include "screens/help_text.h"
#include "screens/title_bar.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

AboutState::AboutState(QObject* parent) : QObject(parent) {}

void AboutState::getVersion() {
    auto* packages = context().services().get<PackageInfoService>();
    if (!packages) {
        return;  // no answer: the line keeps the name and a space
    }
    // Deferred to the event loop, so the answer and the rebuild it triggers come after the first
    // drawing; version_ changes only here.
    QTimer::singleShot(0, this, [this, packages] {
        version_ = packages->version();
        Q_EMIT versionChanged(version_);
    });
}

AboutWidget::AboutWidget(QWidget* parent) : QWidget(parent), state_(new AboutState(this)) {
    setObjectName(QStringLiteral("about"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, style::pageBackground);
    setPalette(palette);
    connect(state_, &AboutState::versionChanged, this, &AboutWidget::rebuild);
}

void AboutWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later showings reuse the built content and ask for no new version.
    if (!shown_) {
        shown_ = true;
        rebuild();
        state_->getVersion();
    }
}

void AboutWidget::rebuild() {
    const bool pad = global().isPad;
    // Deleting null does nothing, so the first call starts from no content.
    delete content_;
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleBar = new TitleBar(QStringLiteral("About"), content_);
    connect(titleBar, &TitleBar::backClicked, this, &AboutWidget::goBack);
    column->addWidget(titleBar);

    auto* body = new QVBoxLayout;
    // Example: on a pad the text sits 60 from the sides and 72 below the title bar, elsewhere 30
    // and 32; the font likewise doubles from 14 to 28.
    body->setContentsMargins(pad ? 60 : 30, pad ? 72 : 32, pad ? 60 : 30, 0);
    body->setSpacing(0);
    auto* help = new QLabel(linkifiedHtml(helpText()), content_);
    help->setObjectName(QStringLiteral("helpText"));
    help->setTextFormat(Qt::RichText);
    help->setFont(style::font(pad ? 28 : 14, QFont::Medium));
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    help->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label opens no link itself; linkActivated hands each one to openLink instead.
    help->setOpenExternalLinks(false);
    QPalette palette = help->palette();
    palette.setColor(QPalette::WindowText, style::nearBlack);
    help->setPalette(palette);
    connect(help, &QLabel::linkActivated, help, [](const QString& link) { openLink(link); });
    body->addWidget(help, 1);

    body->addSpacing(42);
    // Shown like the help text, but a link here opens nothing: the line is not meant to be
    // followed, and the version comes from the package, not from us.
    auto* version =
        new QLabel(linkifiedHtml(appName() + QLatin1Char(' ') + state_->version()), content_);
    version->setObjectName(QStringLiteral("versionLine"));
    version->setTextFormat(Qt::RichText);
    version->setFont(style::font(14));
    version->setAlignment(Qt::AlignCenter);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    palette = version->palette();
    palette.setColor(QPalette::WindowText, style::iconGrey);
    version->setPalette(palette);
    body->addWidget(version);
    body->addSpacing(24);
    column->addLayout(body, 1);
    // The new content goes into the page's own layout set up in the constructor.
    layout()->addWidget(content_);
}

void AboutWidget::goBack() {
    // Without a navigator above the page the back button does nothing.
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pop();
    }
}

}  // namespace vexo
