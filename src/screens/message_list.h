#pragma once

#include "screens/conversation_sizes.h"

#include <QPointer>
#include <QScrollArea>

class QPropertyAnimation;
class QVBoxLayout;

namespace vexo {

class CommunicateState;
struct DeviceInfo;
struct Message;

// The messages of the conversation, oldest at the top, redrawn at every change the controller
// announces: a message added at the end adds one item, anything else draws them all anew. It is
// also where files are dropped to be offered.
class MessageList final : public QScrollArea {
    Q_OBJECT

  public:
    MessageList(CommunicateState& state, const ConversationSizes& sizes, QWidget* parent = nullptr);

    // Moves to the end with a short overshooting animation, or at once.
    void scrollToEndAnimated();
    void jumpToEnd();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void redrawItems();
    QWidget* makeItem(const Message& message, const DeviceInfo& peer) const;

    CommunicateState& state_;
    const ConversationSizes sizes_;
    QWidget* items_;
    QVBoxLayout* itemsLayout_;
    QPointer<QPropertyAnimation> animation_;
    // The controller's change count and message count that the items show.
    int drawnChange_ = -1;
    qsizetype drawnCount_ = 0;
};

}  // namespace vexo
