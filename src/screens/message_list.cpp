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
    while (QLayoutItem* item = itemsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const DeviceInfo peer = state_.peer();
    for (const Message& message : state_.messages()) {
        QWidget* item = nullptr;
        if (message.type == u"1") {
            item = new MessageItem(message, peer.type, sizes_);
        } else {
            // The address is the peer's: only the peer's messages are in this list.
            const QString address = peer.ipAddress;
            const QString name = message.content;
            item = new ShareFileItem(message, peer.type, sizes_,
                                     [address, name] { openDownload(address, name); });
        }
        itemsLayout_->addWidget(item);
    }
    itemsLayout_->addStretch(1);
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
