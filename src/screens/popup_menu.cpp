/*
 * Builds and places a popup menu whose rows are clickable text with an optional icon glyph.
 * PopupMenu makes one PopupMenuEntry per Entry in a single column, and each entry's click closes
 * the menu and then hands the entry's text to the chosen callback. popupBelow sizes the menu from
 * the entries' size hints before placing it against the anchor and keeping it inside the screen's
 * available area.
 */
#include "screens/popup_menu.h"

#include "app/style.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kTextSize = 16;
constexpr int kIconSize = 24;
constexpr int kMinWidth = 160;

}  // namespace

PopupMenuEntry::PopupMenuEntry(const QString& text, char16_t icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setText(text);
    setFont(style::font(kTextSize));
    setFixedHeight(PopupMenu::kEntryHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize PopupMenuEntry::sizeHint() const {
    // Text plus 16 on each side and 16 spare; an icon adds its 24 and 32 of gaps. A text 100 wide
    // gives 204 with an icon, and 148 without, which is raised to 160.
    int width = fontMetrics().horizontalAdvance(text()) + 48;
    if (icon_ != 0) {
        width += kIconSize + 32;
    }
    return {qMax(width, kMinWidth), PopupMenu::kEntryHeight};
}

void PopupMenuEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (underMouse() || isDown()) {
        // A pressed row is shaded darker than a hovered one.
        p.fillRect(rect(), QColor(0, 0, 0, isDown() ? 30 : 14));
    }
    p.setPen(style::nearBlack);
    p.setFont(font());
    if (icon_ == 0) {
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        return;
    }
    // Text and icon spread evenly over the row: the same space before, between and after.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The leftover width is split into three equal gaps: a row 204 wide with text 100 gives (204 -
    // 100 - 24) / 3 = 26. The gaps never shrink below 8 on a narrow row.
    const int gap = qMax(8, (width() - textWidth - kIconSize) / 3);
    p.drawText(QRect(gap, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    p.setPen(style::iconGrey);
    p.setFont(style::iconFont(kIconSize));
    p.drawText(QRect(gap + textWidth + gap, 0, kIconSize, height()), Qt::AlignCenter,
               style::glyph(icon_));
}

PopupMenu::PopupMenu(const QList<Entry>& entries, std::function<void(const QString& text)> chosen,
                     QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("popupMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    for (const Entry& entry : entries) {
        auto* button = new PopupMenuEntry(entry.text, entry.icon, this);
        // The text is captured by value. With no callback, a click only closes the menu.
        connect(button, &QAbstractButton::clicked, this, [this, chosen, text = entry.text] {
            close();
            if (chosen) {
                chosen(text);
            }
        });
        column->addWidget(button);
        entries_ << button;
    }
}

void PopupMenu::popupBelow(const QWidget* anchor) {
    adjustSize();
    // The anchor's bottom right corner, in global coordinates.
    QPoint topRight = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    QPoint at(topRight.x() - width(), topRight.y());
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // qMax keeps the upper bound from falling below the left edge, so a menu wider than the
        // screen starts at the left edge.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width())));
        if (at.y() + height() > area.bottom()) {
            // No room below: open upwards from the anchor's top instead.
            at.setY(qMax(area.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - height()));
        }
    }
    move(at);
    show();
}

}  // namespace vexo
