#pragma once

#include "screens/conversation_sizes.h"

#include <QPointer>
#include <QScrollArea>

class QPropertyAnimation;
class QVBoxLayout;

namespace vexo {

class CommunicateState;

// The messages of the conversation, oldest at the top, redrawn at every change the controller
// announces. It is also where files are dropped to be offered.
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

    CommunicateState& state_;
    const ConversationSizes sizes_;
    QWidget* items_;
    QVBoxLayout* itemsLayout_;
    QPointer<QPropertyAnimation> animation_;
};

}  // namespace vexo
