#pragma once

#include "history/message.h"
#include "screens/conversation_sizes.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>

#include <functional>

class QFont;
class QLabel;

namespace vexo {

inline const QColor kSentBubble = QColor::fromRgba(0xFFE3F2FD);
inline const QColor kReceivedBubble = QColor::fromRgba(0xFFF1F1F1);
inline const QColor kOfferedFile = QColor::fromRgba(0xFF90CAF9);

// The short time shown over a message: the stored text itself for another year, the time of day
// for today, month-day and time for another day of this year. Calendar fields decide, not the
// time elapsed. A text that is not a stored time shows unchanged.
QString getShowTime(const QString& text, const QDateTime& now = QDateTime::currentDateTime());

namespace conversation {
// The symbol for a peer's platform code in the conversation; the device list has a table of
// its own.
char16_t deviceIcon(const QString& code);
}  // namespace conversation

// The address of a received file on its sender's download server, as the user would write it.
QString downloadLink(const QString& address, const QString& name);
// The same address as opened: the name travels as path data, so every character that a path
// cannot hold as it is, or that would end the path ("?", "#"), is percent-encoded and reaches
// the sender's server unchanged.
QUrl downloadUrl(const QString& address, const QString& name);
// A tap on a received file's download symbol: logs the link and has it opened.
void openDownload(const QString& address, const QString& name);

// text cut to at most maxLines lines of width, the last one ending in an ellipsis if cut.
QString elideLines(const QString& text, const QFont& font, int width, int maxLines);

// The rounded box behind a text message; its colour tells who sent it.
class Bubble final : public QWidget {
    Q_OBJECT

  public:
    Bubble(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
};

// The text of a message: shown as typed, selectable and copyable but not editable, and laid out
// for a fixed width. Lines break between words, and inside a word that is wider than a line (a
// key, a checksum), so no part of the text is ever cut off.
class MessageText final : public QTextEdit {
    Q_OBJECT

  public:
    MessageText(const QString& text, const QFont& font, const QColor& color, int width,
                QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }

  protected:
    // The message list scrolls; the text itself neither scrolls nor zooms (Ctrl+wheel would
    // enlarge it beyond its fixed size).
    void wheelEvent(QWheelEvent* event) override;
    // On phones a finger drawn across the text scrolls the list and selects nothing; holding the
    // finger on the text offers Copy and Select All instead.
    bool viewportEvent(QEvent* event) override;
};

// One text message: received ones at the left after the peer's platform symbol, sent ones at
// the right.
class MessageItem final : public QWidget {
    Q_OBJECT

  public:
    MessageItem(const Message& message, const QString& peerType, const ConversationSizes& sizes,
                QWidget* parent = nullptr);
};

// One file offer, on the same side as a text would be. A received file has a download symbol
// that runs onDownload; an offered one shows a share symbol that does nothing.
class ShareFileItem final : public QWidget {
    Q_OBJECT

  public:
    ShareFileItem(const Message& message, const QString& peerType, const ConversationSizes& sizes,
                  std::function<void()> onDownload, QWidget* parent = nullptr);
};

}  // namespace vexo
