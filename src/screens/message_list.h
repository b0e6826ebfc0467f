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
// announces: messages added at the end get their items just after the event that added them,
// anything else draws all items anew at once. It is also where files are dropped to be offered.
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
    // Longest run of item building in one event while a backlog of appended messages is drawn.
    static constexpr int kAppendSliceMs = 8;

    void redrawItems();
    void appendItems();
    void addItem(QWidget* item);
    QWidget* makeItem(const Message& message, const DeviceInfo& peer) const;

    CommunicateState& state_;
    const ConversationSizes sizes_;
    QWidget* items_;
    QVBoxLayout* itemsLayout_;
    QPointer<QPropertyAnimation> animation_;
    // The controller's change count that the items show in full, and how many messages have
    // their items.
    int builtChange_ = -1;
    qsizetype builtCount_ = 0;
    bool appendPending_ = false;
    bool jumpWhenBuilt_ = false;
};

}  // namespace vexo
