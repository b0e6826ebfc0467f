#include "screens/message_list.h"

#include "app/app_context.h"
#include "platform/file_drop_service.h"
#include "platform/platform.h"
#include "platform/service_registry.h"
#include "screens/communicate_state.h"
#include "screens/finger_scrolling.h"
#include "screens/message_items.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

FileDropService* fileDrops() {
    return context().services().get<FileDropService>();
}

// Keeps a layout from placing its items while many are added, then places them once.
class LayoutPause final {
  public:
    explicit LayoutPause(QLayout* layout) : layout_(layout) { layout_->setEnabled(false); }
    ~LayoutPause() {
        layout_->setEnabled(true);
        layout_->activate();
    }
    LayoutPause(const LayoutPause&) = delete;
    LayoutPause& operator=(const LayoutPause&) = delete;

  private:
    QLayout* layout_;
};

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
    scrollByFinger(this);
    connect(&state_, &CommunicateState::changeCountChanged, this, &MessageList::redrawItems);
    redrawItems();
}

void MessageList::redrawItems() {
    if (state_.replacedAt() <= builtChange_ && state_.messages().size() >= builtCount_) {
        // Only added at the end: the new items are built after this event, all that came in
        // the meantime together, so a peer writing fast costs neither a rebuild per message
        // nor a layout pass per item.
        if (!appendPending_) {
            appendPending_ = true;
            QTimer::singleShot(0, this, &MessageList::appendItems);
        }
        return;
    }
    LayoutPause pause(itemsLayout_);
    while (QLayoutItem* item = itemsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const DeviceInfo peer = state_.peer();
    for (const Message& message : state_.messages()) {
        addItem(makeItem(message, peer));
    }
    itemsLayout_->addStretch(1);
    builtChange_ = state_.changeCount();
    builtCount_ = state_.messages().size();
}

void MessageList::appendItems() {
    appendPending_ = false;
    const QList<Message>& messages = state_.messages();
    if (state_.replacedAt() > builtChange_ || messages.size() <= builtCount_) {
        return;  // drawn anew meanwhile
    }
    const DeviceInfo peer = state_.peer();
    QElapsedTimer clock;
    clock.start();
    {
        LayoutPause pause(itemsLayout_);
        // A long backlog is built a slice at a time, so the window keeps answering meanwhile.
        while (builtCount_ < messages.size() && clock.elapsed() < kAppendSliceMs) {
            addItem(makeItem(messages.at(builtCount_), peer));
            ++builtCount_;
        }
    }
    if (builtCount_ < messages.size()) {
        appendPending_ = true;
        QTimer::singleShot(0, this, &MessageList::appendItems);
        return;
    }
    builtChange_ = state_.changeCount();
    if (jumpWhenBuilt_) {
        jumpWhenBuilt_ = false;
        jumpToEnd();
    }
}

void MessageList::addItem(QWidget* item) {
    // Before the stretch that keeps the items at the top, if it is there yet.
    const int count = itemsLayout_->count();
    const bool stretchLast = count > 0 && !itemsLayout_->itemAt(count - 1)->widget();
    itemsLayout_->insertWidget(stretchLast ? count - 1 : count, item);
    // Shown here, while the layout is paused: left to Qt, each item's show would lay out all
    // the items again.
    item->show();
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
    if (appendPending_) {
        jumpWhenBuilt_ = true;  // the end is not there yet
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
