#include "screens/message_list.h"

#include "app/app_context.h"
#include "platform/file_drop_service.h"
#include "platform/platform.h"
#include "platform/service_registry.h"
#include "screens/communicate_state.h"
#include "screens/message_items.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexo {

namespace {

FileDropService* fileDrops() {
    return context().services().get<FileDropService>();
}

}  // namespace

MessageList::MessageList(CommunicateState& state, const ConversationSizes& sizes, QWidget* parent)
    : QScrollArea(parent), state_(state), sizes_(sizes), items_(new QWidget) {
    setObjectName(QStringLiteral("messageList"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(currentPlatform() != Platform::ios);
    itemsLayout_ = new QVBoxLayout(items_);
    itemsLayout_->setContentsMargins(0, 0, 0, 8);
    itemsLayout_->setSpacing(0);
    itemsLayout_->addStretch(1);
    setWidget(items_);
    connect(&state_, &CommunicateState::changeCountChanged, this, &MessageList::redrawItems);
    redrawItems();
}

void MessageList::redrawItems() {
    const QList<Message>& messages = state_.messages();
    const DeviceInfo peer = state_.peer();
    // A peer that sends fast must not cost a rebuild of every item per message.
    if (state_.replacedAt() <= drawnChange_ && messages.size() >= drawnCount_) {
        for (qsizetype i = drawnCount_; i < messages.size(); ++i) {
            // Before the stretch that keeps the items at the top.
            itemsLayout_->insertWidget(itemsLayout_->count() - 1, makeItem(messages.at(i), peer));
        }
    } else {
        while (QLayoutItem* item = itemsLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const Message& message : messages) {
            itemsLayout_->addWidget(makeItem(message, peer));
        }
        itemsLayout_->addStretch(1);
    }
    drawnChange_ = state_.changeCount();
    drawnCount_ = messages.size();
}

QWidget* MessageList::makeItem(const Message& message, const DeviceInfo& peer) const {
    if (message.type == u"1") {
        return new MessageItem(message, peer.type, sizes_);
    }
    // The address is the peer's: only the peer's messages are in this list.
    const QString address = peer.ipAddress;
    const QString name = message.content;
    return new ShareFileItem(message, peer.type, sizes_,
                             [address, name] { openDownload(address, name); });
}

void MessageList::scrollToEndAnimated() {
    if (!isVisible()) {
        return;
    }
    if (animation_) {
        animation_->stop();
    }
    QScrollBar* bar = verticalScrollBar();
    animation_ = new QPropertyAnimation(bar, "value", this);
    animation_->setDuration(CommunicateState::kScrollDurationMs);
    animation_->setEasingCurve(QEasingCurve::OutBack);
    animation_->setStartValue(bar->value());
    animation_->setEndValue(bar->maximum());
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void MessageList::jumpToEnd() {
    if (!isVisible()) {
        return;
    }
    if (animation_) {
        animation_->stop();
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void MessageList::dragEnterEvent(QDragEnterEvent* event) {
    FileDropService* drops = fileDrops();
    if (drops && event->mimeData() && drops->holdsFiles(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MessageList::dragMoveEvent(QDragMoveEvent* event) {
    FileDropService* drops = fileDrops();
    if (drops && event->mimeData() && drops->holdsFiles(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MessageList::dropEvent(QDropEvent* event) {
    FileDropService* drops = fileDrops();
    if (!drops || !event->mimeData()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    state_.dropFile(drops->droppedPaths(*event->mimeData()));
}

}  // namespace vexo
