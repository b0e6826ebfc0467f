/*
 * Builds a fixed-height bar holding a back button and a centred title, with the height and both
 * fonts chosen by the pad flag. Clicks on the back button are re-emitted as backClicked, and
 * setTrailing swaps in an optional widget at the right end of the same grid cell.
 */
#include "screens/title_bar.h"

#include "app/global.h"
#include "app/style.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace vexo {

TitleBar::TitleBar(const QString& title, QWidget* parent)
    : QWidget(parent), back_(new QToolButton(this)), title_(new QLabel(title, this)) {
    const bool pad = global().isPad;
    // 80 pixels on a pad and 56 otherwise; the icon and title fonts below follow the same switch.
    setFixedHeight(pad ? 80 : 56);

    back_->setObjectName(QStringLiteral("backButton"));
    back_->setAccessibleName(QStringLiteral("Back"));
    back_->setText(style::glyph(style::icons::arrowBack));
    back_->setFont(style::iconFont(pad ? 42 : 26));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    QPalette palette = back_->palette();
    palette.setColor(QPalette::ButtonText, style::iconGrey);
    back_->setPalette(palette);
    connect(back_, &QToolButton::clicked, this, &TitleBar::backClicked);

    title_->setFont(style::font(pad ? 36 : 18, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);

    // Both in one cell: the title stays centred on the bar whatever the button's width.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(title_, 0, 0, Qt::AlignCenter);
    layout->addWidget(back_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

void TitleBar::setTrailing(QWidget* widget) {
    // The cast relies on the constructor having installed a QGridLayout as this widget's layout.
    auto* grid = static_cast<QGridLayout*>(layout());
    // Replacing a trailing widget deletes the previous one, and passing null only removes it.
    if (trailing_) {
        grid->removeWidget(trailing_);
        delete trailing_;
    }
    trailing_ = widget;
    if (widget) {
        // It shares the single cell with the title and button, pinned right, so the title stays
        // centred on the bar.
        grid->addWidget(widget, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
}

QString TitleBar::title() const {
    return title_->text();
}

}  // namespace vexo
