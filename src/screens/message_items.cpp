/*
 * Builds the items of a conversation, a text bubble or a file entry, each as the peer's platform
 * symbol next to a column holding the time label above the item's body, mirrored by whether the
 * message was received. Helpers format the shown time, choose the platform symbol, build and open
 * download addresses and cut long names to a few lines. MessageText is a read-only text view sized
 * to its content that passes wheel turns and phone touches on to the enclosing list so the list
 * scrolls, and offers its copy menu on a long press. Bubble paints only the rounded background
 * behind that text.
 */
#include "screens/message_items.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/style.h"
#include "app/tools.h"
#include "chat/chat_frames.h"
#include "downloads/download_server.h"
#include "platform/service_registry.h"
#include "platform/url_launcher_service.h"

#include <QFontMetrics>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

namespace vexo {

namespace {

// Margin on every side of a bubble, so the text is 2 × 10 = 20 narrower than the bubble.
constexpr int kBubblePadding = 10;
constexpr int kTimeFont = 12;
constexpr int kContentFont = 15;
constexpr int kFileNameFont = 12;
constexpr int kItemSpacingAbove = 12;

QLabel* timeLabel(const Message& message, bool received, const ConversationSizes& sizes) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("timeLabel"));
    const QFont font = style::font(kTimeFont);
    label->setFont(font);
    label->setFixedWidth(sizes.timeLabelWidth);
    const QString shown = getShowTime(message.datetime);
    // Cut to the fixed width with an ellipsis, so a long date never widens the column.
    label->setText(QFontMetrics(font).elidedText(shown, Qt::ElideRight, sizes.timeLabelWidth));
    label->setAlignment((received ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style::iconGrey);
    label->setPalette(palette);
    return label;
}

// The column at the sender's side: the time label on top, the item's body below it.
struct ItemColumn {
    QWidget* widget = nullptr;
    QVBoxLayout* layout = nullptr;
    Qt::Alignment side;
};

// Callers add the item's body to column.layout after the time label, aligned with column.side.
ItemColumn timedColumn(const Message& message, bool received, const ConversationSizes& sizes) {
    ItemColumn column;
    column.widget = new QWidget;
    column.layout = new QVBoxLayout(column.widget);
    column.layout->setContentsMargins(0, 0, 0, 0);
    column.layout->setSpacing(4);
    column.side = received ? Qt::AlignLeft : Qt::AlignRight;
    column.layout->addWidget(timeLabel(message, received, sizes), 0, column.side);
    return column;
}

// The peer's platform symbol for a received message; an empty text in its place for a sent one.
QLabel* sideIcon(bool received, const QString& peerType, const ConversationSizes& sizes) {
    // A sent item still gets a label, so arrange() lays out both sides from the same three parts.
    QLabel* icon = received ? style::iconLabel(conversation::deviceIcon(peerType),
                                               sizes.platformIcon, style::iconGrey)
                            : new QLabel;
    icon->setObjectName(QStringLiteral("platformIcon"));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return icon;
}

// Lays out an item: the symbol and the column at the sender's side.
void arrange(QWidget* item, bool received, QLabel* icon, QWidget* column) {
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(8, kItemSpacingAbove, 8, 0);
    row->setSpacing(6);
    // A received item keeps to the left edge with the stretch after it; a sent item is the mirror
    // image.
    if (received) {
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(column, 0, Qt::AlignTop);
        row->addStretch(1);
    } else {
        row->addStretch(1);
        row->addWidget(column, 0, Qt::AlignTop);
        row->addWidget(icon, 0, Qt::AlignTop);
    }
}

int bubbleMaxWidth(const QWidget* item, const ConversationSizes& sizes) {
    if (!sizes.phone) {
        return sizes.bubbleMaxWidth;
    }
    // e.g. screen width 390, bubblePhoneMargin 100 and bubbleMinWidth 60 give 290; a narrow screen
    // never goes below the minimum, so the qBound in MessageItem always has min ≤ max.
    return qMax(sizes.bubbleMinWidth, item->screen()->size().width() - sizes.bubblePhoneMargin);
}

// A touch on a phone, which the list's scrolling takes instead of the text.
bool touchOnAPhone(QEvent* event) {
    // Only mouse events whose pointing device is a touch screen count; a real mouse on a phone
    // still selects text.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const QPointingDevice* device = static_cast<QMouseEvent*>(event)->pointingDevice();
            return Tools::isPhone() && device &&
                   device->type() == QInputDevice::DeviceType::TouchScreen;
        }
        default:
            return false;
    }
}

}  // namespace

QString getShowTime(const QString& text, const QDateTime& now) {
    const std::optional<QDateTime> time = parseTimeText(text);
    // Text that does not parse is shown as stored.
    if (!time) {
        return text;
    }
    const QDate day = time->date();
    const QDate today = now.toLocalTime().date();
    // A time from another year keeps its full stored form.
    if (day.year() != today.year()) {
        return text;
    }
    // The year already matches here, so equal month and day mean today and only the clock time
    // shows; other days of this year get month and day without leading zeros.
    if (day.month() == today.month() && day.day() == today.day()) {
        return time->toString(QStringLiteral("HH:mm:ss"));
    }
    return time->toString(QStringLiteral("M-d HH:mm:ss"));
}

char16_t conversation::deviceIcon(const QString& code) {
    if (code == u"01") {
        return style::icons::android;
    }
    if (code == u"03") {
        return style::icons::phoneIphone;
    }
    if (code == u"04") {
        return style::icons::desktopWindows;
    }
    return style::icons::laptop;  // "02", "05" and codes not known here
}

// Unencoded form, used only for the console log; downloadUrl builds the address that is actually
// opened.
QString downloadLink(const QString& address, const QString& name) {
    return QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(kDownloadPort) +
           QLatin1Char('/') + name;
}

QUrl downloadUrl(const QString& address, const QString& name) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address);
    url.setPort(kDownloadPort);
    // The name is percent-encoded first and StrictMode keeps setPath from decoding it, so a space,
    // "#" or "/" in a name stays inside a single path segment.
    url.setPath(QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(name)),
                QUrl::StrictMode);
    return url;
}

void openDownload(const QString& address, const QString& name) {
    // Logged first; without a launcher the log is all that happens.
    console(QStringLiteral("click download ") + downloadLink(address, name));
    if (auto* launcher = context().services().get<UrlLauncherService>()) {
        launcher->openUrl(downloadUrl(address, name));
    }
}

// Wraps text at width and keeps at most maxLines lines: the earlier lines are trimmed, and the
// last takes all remaining text cut with an ellipsis. With 3, two wrapped lines are kept and the
// third holds the rest.
QString elideLines(const QString& text, const QFont& font, int width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    const QFontMetrics metrics(font);
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width must be set before textStart and textLength of the line are known.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line takes the rest, cut to the width.
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

MessageText::MessageText(const QString& text, const QFont& font, const QColor& color, int width,
                         QWidget* parent)
    : QTextEdit(parent) {
    setReadOnly(true);
    // Copy and select-all stay offered; cut and paste do not, the text being read-only.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Focus by a click only: the Tab key goes from the input to the file button, not through
    // every message on show.
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(width);
    setPlainText(text);  // a message is never markup
    // Setting the document width makes size().height() the wrapped height; qCeil rounds up so the
    // last line is not clipped, and the fixed size leaves nothing to scroll inside.
    document()->setTextWidth(width);
    setFixedSize(width, qCeil(document()->size().height()));
    if (Tools::isPhone()) {
        // On a phone a long press stands in for the right-click menu.
        viewport()->grabGesture(Qt::TapAndHoldGesture);
    }
}

void MessageText::wheelEvent(QWheelEvent* event) {
    // A fixed-size text has nothing to scroll; ignoring the turn lets it reach the list's scroll
    // area.
    event->ignore();
}

bool MessageText::viewportEvent(QEvent* event) {
    if (touchOnAPhone(event)) {
        // A touch therefore never starts a selection in the text.
        return false;  // on to the viewport, which leaves it to the list
    }
    if (event->type() != QEvent::Gesture) {
        return QTextEdit::viewportEvent(event);
    }
    auto* hold = static_cast<QTapAndHoldGesture*>(
        static_cast<QGestureEvent*>(event)->gesture(Qt::TapAndHoldGesture));
    // Only a finished hold opens the menu, so one press opens it once.
    if (hold && hold->state() == Qt::GestureFinished) {
        // The gesture position is on screen; the menu is built at viewport coordinates but shown
        // at the screen position.
        const QPoint at = viewport()->mapFromGlobal(hold->position().toPoint());
        QMenu* menu = createStandardContextMenu(at);
        // Each long-press menu is freed once closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(hold->position().toPoint());
    }
    // Accepted in every state, so no gesture event goes on past the text.
    event->accept();
    return true;
}

Bubble::Bubble(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setObjectName(QStringLiteral("bubble"));
}

void Bubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawRoundedRect(rect(), 12, 12);
}

MessageItem::MessageItem(const Message& message, const QString& peerType,
                         const ConversationSizes& sizes, QWidget* parent)
    : QWidget(parent) {
    // A received message carries the sender's address; a sent one has none.
    const bool received = !message.ipAddress.isEmpty();
    // On a phone the item may span the row; desktops cap it.
    setMaximumWidth(sizes.phone ? QWIDGETSIZE_MAX : sizes.textItemWidth);

    const ItemColumn column = timedColumn(message, received, sizes);

    auto* bubble = new Bubble(received ? kReceivedBubble : kSentBubble);
    auto* bubbleLayout = new QVBoxLayout(bubble);
    bubbleLayout->setContentsMargins(kBubblePadding, kBubblePadding, kBubblePadding,
                                     kBubblePadding);
    // As wide as the longest line needs, within the bubble's bounds; longer lines wrap.
    const QFont font = style::font(kContentFont);
    const QFontMetrics metrics(font);
    int textWidth = 0;
    // Lines are measured one by one, so the bubble fits the widest line and not the whole text.
    for (const QString& line : message.content.split(QLatin1Char('\n'))) {
        textWidth = qMax(textWidth, metrics.horizontalAdvance(line));
    }
    // e.g. a widest line of 100 gives 100 + 20 + 2 = 122 when within bounds, leaving 102 for the
    // text; a wider line is capped at the maximum and wraps.
    const int bubbleWidth = qBound(sizes.bubbleMinWidth, textWidth + 2 * kBubblePadding + 2,
                                   bubbleMaxWidth(this, sizes));
    bubble->setFixedWidth(bubbleWidth);
    // The text width equals the bubble minus both margins of the bubble layout.
    auto* content =
        new MessageText(message.content, font, style::nearBlack, bubbleWidth - 2 * kBubblePadding);
    content->setObjectName(QStringLiteral("content"));
    bubbleLayout->addWidget(content);
    column.layout->addWidget(bubble, 0, column.side);

    arrange(this, received, sideIcon(received, peerType, sizes), column.widget);
}

ShareFileItem::ShareFileItem(const Message& message, const QString& peerType,
                             const ConversationSizes& sizes, std::function<void()> onDownload,
                             QWidget* parent)
    : QWidget(parent) {
    const bool received = !message.ipAddress.isEmpty();
    setMaximumWidth(sizes.phone ? QWIDGETSIZE_MAX : sizes.fileItemWidth);

    const ItemColumn column = timedColumn(message, received, sizes);

    QWidget* symbol = nullptr;
    if (received) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("downloadButton"));
        button->setText(style::glyph(style::icons::downloadForOffline));
        button->setFont(style::iconFont(sizes.fileSymbol));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        // e.g. fileSymbol 40 gives radius 24, a 48 × 48 button whose rounded border makes it
        // round.
        const int radius = sizes.fileSymbol / 2 + 4;
        button->setFixedSize(2 * radius, 2 * radius);
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; border: none; border-radius: %2px; }"
                           "QToolButton:hover { background: rgba(0, 0, 0, 18); }"
                           "QToolButton:pressed { background: rgba(0, 0, 0, 40); }")
                .arg(style::iconGrey.name())
                .arg(radius));
        // onDownload may be empty, so it is checked before each call.
        QObject::connect(button, &QToolButton::clicked, button, [onDownload] {
            if (onDownload) {
                onDownload();
            }
        });
        symbol = button;
    } else {
        // A sent file shows a share symbol that takes no clicks.
        QLabel* share = style::iconLabel(style::icons::iosShare, sizes.fileSymbol, kOfferedFile);
        share->setObjectName(QStringLiteral("shareSymbol"));
        symbol = share;
    }

    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("fileName"));
    // Plain text, so a file name with markup characters shows literally.
    name->setTextFormat(Qt::PlainText);
    const QFont nameFont = style::font(kFileNameFont);
    name->setFont(nameFont);
    name->setFixedWidth(sizes.fileNameWidth);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Only the name after the last path separator is shown, in at most three lines; the tooltip
    // keeps it whole.
    name->setText(elideLines(lastPathComponent(message.content), nameFont, sizes.fileNameWidth, 3));
    name->setToolTip(lastPathComponent(message.content));
    // The name sits under the symbol, centred on it.
    auto* block = new QWidget;
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(2);
    blockLayout->addWidget(symbol, 0, Qt::AlignHCenter);
    blockLayout->addWidget(name, 0, Qt::AlignHCenter);
    column.layout->addWidget(block, 0, column.side);

    arrange(this, received, sideIcon(received, peerType, sizes), column.widget);
}

}  // namespace vexo
