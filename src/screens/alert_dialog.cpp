/*
 * Builds a fixed-width alert from a title, a content line and buttons laid out in the constructor,
 * and each button finishes the dialog with its own number. When shown, the dialog sizes itself to
 * its content and centres on its owner's window. It paints its own bordered white card, since the
 * window has no frame.
 */
#include "screens/alert_dialog.h"

#include "app/style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kWidth = 300;

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

}  // namespace

AlertDialog::AlertDialog(const QString& title, const QColor& titleColor, const QString& content,
                         const QList<Button>& buttons, QWidget* parent)
    : QDialog(parent), title_(title), content_(content) {
    // A popup closes by itself when the user taps outside it, which dismisses the alert.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // The dialog deletes itself once closed, so no pointer to it may be used after it finishes.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 12, 8);
    layout->setSpacing(16);
    if (!title.isEmpty()) {
        auto* titleLabel = new QLabel(title);
        titleLabel->setObjectName(QStringLiteral("title"));
        titleLabel->setFont(style::font(20, QFont::Medium));
        setTextColor(titleLabel, titleColor);
        layout->addWidget(titleLabel);
    }
    auto* contentLabel = new QLabel(content);
    contentLabel->setObjectName(QStringLiteral("content"));
    contentLabel->setFont(style::font(16));
    contentLabel->setWordWrap(true);
    setTextColor(contentLabel, style::nearBlack);
    layout->addWidget(contentLabel);

    auto* row = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right edge.
    row->addStretch(1);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i].text);
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setFont(style::font(15, QFont::Medium));
        button->setCursor(Qt::PointingHandCursor);
        // HexArgb keeps the colour's alpha in the style sheet text.
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px "
                                             "12px; } QPushButton:pressed { background: "
                                             "rgba(0, 0, 0, 20); border-radius: 4px; }")
                                  .arg(buttons[i].color.name(QColor::HexArgb)));
        // Counting from 1 leaves 0 for a dismissal. With buttons Cancel and Delete, Cancel
        // finishes with 1 and Delete with 2.
        const int code = static_cast<int>(i) + 1;
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        row->addWidget(button);
    }
    layout->addLayout(row);
}

void AlertDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Sizing first makes width and height those of the laid out content before centring.
    adjustSize();
    if (const QWidget* owner = parentWidget()) {
        const QWidget* window = owner->window();
        const QPoint center = window->mapToGlobal(window->rect().center());
        // Example: a window centred at global (500, 400) and a 300 by 180 dialog put the dialog's
        // top left at (350, 310).
        move(center - QPoint(width() / 2, height() / 2));
    }
}

void AlertDialog::paintEvent(QPaintEvent*) {
    // A plain card: rounded corners would need a compositor to look right everywhere.
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 0, 60));
    painter.setBrush(Qt::white);
    // Shrinking by one pixel keeps the pen's right and bottom lines inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vexo
