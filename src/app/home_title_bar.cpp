#include "app/home_title_bar.h"

#include "app/global.h"
#include "app/style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vexo {

namespace {

QToolButton* titleButton(char16_t icon, int size, const QColor& color, const QString& name,
                         QWidget* parent) {
    auto* button = new QToolButton(parent);
    // Wider, the buttons would reach under the title on a narrow phone and leave the menu's
    // dots far from the edge.
    style::hugIcon(button, size);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setText(style::glyph(icon));
    button->setFont(style::iconFont(size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0; }")
                              .arg(color.name(QColor::HexArgb)));
    return button;
}

}  // namespace

HomeTitleSizes HomeTitleSizes::current() {
    if (global().isPad) {
        return {.title = 36, .icon = 48, .rightMargin = 36, .height = 90};
    }
    return {};
}

HomeTitleBar::HomeTitleBar(const QString& title, QWidget* parent)
    : QWidget(parent), sizes_(HomeTitleSizes::current()), title_(new QLabel(title, this)) {
    setObjectName(QStringLiteral("homeTitleBar"));
    setFixedHeight(sizes_.height);

    title_->setObjectName(QStringLiteral("homeTitle"));
    title_->setFont(style::font(sizes_.title, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);

    // A question mark in a filled circle, black at 45 % opacity; three black dots.
    help_ = titleButton(style::icons::help, sizes_.icon, QColor(0, 0, 0, 115),
                        QStringLiteral("Help"), this);
    menu_ =
        titleButton(style::icons::moreVert, sizes_.icon, Qt::black, QStringLiteral("Menu"), this);
    connect(help_, &QToolButton::clicked, this, &HomeTitleBar::helpClicked);
    connect(menu_, &QToolButton::clicked, this, &HomeTitleBar::menuClicked);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, sizes_.rightMargin, 0);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(help_);
    buttons->addWidget(menu_);

    // The title and the buttons share one cell, so the title stays centred on the whole bar.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title_, 0, 0, Qt::AlignCenter);
    layout->addLayout(buttons, 0, 0);
}

}  // namespace vexo
