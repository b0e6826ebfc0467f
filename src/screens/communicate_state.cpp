/*
 * Runs one conversation. It connects a TCP client to the chosen peer, sends text frames and file
 * offers, stores each sent message in the chat database, and keeps the list of messages the view
 * draws. Loads and inserts answer later through callbacks guarded by QPointer, and a serial number
 * drops history loads that a peer change or a delete has overtaken. Each change to the list raises
 * changeCount_, and replacedAt_ tells the view whether to redraw everything or only append.
 */
#include "screens/communicate_state.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/tools.h"
#include "chat/chat_frames.h"
#include "platform/package_info_service.h"
#include "platform/photo_picker_service.h"
#include "platform/service_registry.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace vexo {

namespace {

// Event names handed to onEvent_: the first when stored messages changed, the second with a file
// path to register for download.
const QString kNewMessage = QStringLiteral("newMessage");
const QString kAddDownload = QStringLiteral("addDownload");

}  // namespace

CommunicateState::CommunicateState(CommunicateView& view, EventCallback onEvent, quint16 chatPort,
                                   QObject* parent)
    : QObject(parent), view_(view), onEvent_(std::move(onEvent)), client_(chatPort) {
    // The state attaches as the context's conversation handle only after its database is prepared.
    db_.initDB();
    context().commukey().attach(this);
}

CommunicateState::~CommunicateState() {
    // The handle goes with the screen and its replies with it: a file offered a moment before the
    // page closed has reached the peer and is being stored, so it is registered for download now.
    for (const QString& path : std::as_const(unconfirmedOffers_)) {
        raise(kAddDownload, path);
    }
    context().commukey().detach(this);
    console(QStringLiteral("communicat ui dispose"));
    client_.disconnect();
}

void CommunicateState::firstShow(const std::optional<DeviceInfo>& device) {
    getVersion();
    // Only a phone keeps the given device as its peer, but the connection is made for any given
    // device.
    if (Tools::isPhone() && device) {
        peer_ = *device;
    }
    if (device) {
        connectTo(device->deviceName, device->ipAddress);
    }
}

DeviceInfo CommunicateState::peer() const {
    if (!peer_.ipAddress.isEmpty()) {
        for (const DeviceInfo& entry : context().listDevices()) {
            if (entry.ipAddress == peer_.ipAddress) {
                // The fresh entry replaces the stored copy, so the last seen details survive once
                // the peer leaves the registry.
                peer_ = entry;
                break;
            }
        }
    }
    return peer_;
}

void CommunicateState::getVersion() {
    auto* packages = context().services().get<PackageInfoService>();
    if (!packages) {
        return;  // no answer: the version line keeps showing the name alone
    }
    // The answer arrives like any platform answer: after the drawing that asked for it.
    QPointer<CommunicateState> self(this);
    QTimer::singleShot(0, this, [self, packages] {
        if (self) {
            self->version_ = packages->version();
            self->view_.redraw();
        }
    });
}

void CommunicateState::connectResult(const QString&, const QString&, bool success) {
    console(QStringLiteral("connect ") +
            (success ? QStringLiteral("true") : QStringLiteral("false")));
}

void CommunicateState::upDateConnect(DeviceInfo& device) {
    peer_ = device;
    ++loadSerial_;  // a load still running belongs to the previous peer
    loading_ = false;
    receivedWhileLoading_.clear();
    client_.disconnect();
    if (device.ipAddress.isEmpty()) {
        return;
    }
    // The list is emptied and announced as replaced before connecting; no history is loaded here.
    messages_.clear();
    changed();
    connectTo(device.deviceName, device.ipAddress);
}

void CommunicateState::upDateMessage(const Message& message) {
    if (message.ipAddress != peer().ipAddress) {
        return;
    }
    messages_.append(message);
    // While a load runs, the message is also kept aside, because the load's result replaces
    // messages_ and would otherwise lose it.
    if (loading_) {
        receivedWhileLoading_.append(message);
    }
    appended();
    scheduleJumpToEnd();
}

void CommunicateState::redraw() {
    view_.redraw();
}

void CommunicateState::getDBMessages() {
    // The serial rises even when nothing is loaded, so an earlier load's answer is still dropped.
    const quint64 serial = ++loadSerial_;
    const QString address = peer().ipAddress;
    if (address.isEmpty()) {
        // Every row has an empty sender or an empty destination: the query would match them all.
        return;
    }
    loading_ = true;
    receivedWhileLoading_.clear();  // their inserts were asked for before this query
    QPointer<CommunicateState> self(this);
    db_.getConversation(address, [self, serial](const DbResult<QList<Row>>& result) {
        // Example: this load took serial 4 and a peer change raised it to 5 before the answer, so
        // 4 != 5 and the rows are dropped.
        if (!self || serial != self->loadSerial_) {
            return;
        }
        self->loading_ = false;
        // Taken out before the failure check, so a failed load also forgets them.
        const QList<Message> received = std::exchange(self->receivedWhileLoading_, {});
        if (!result.ok()) {
            return;
        }
        QList<Message> loaded;
        loaded.reserve(result.value->size() + received.size());
        for (const Row& row : *result.value) {
            loaded.append(Message::fromRow(row));
        }
        // The rows come first, then the messages received during the load, in arrival order.
        loaded.append(received);
        self->messages_ = std::move(loaded);
        // The animated scroll runs kScrollAfterLoadMs later and is guarded again, since the state
        // may be gone by then.
        QTimer::singleShot(kScrollAfterLoadMs, self.data(), [self] {
            if (self) {
                self->view_.scrollToEndAnimated();
            }
        });
        self->changed();
    });
}

void CommunicateState::sendText(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    // The frame is handed to the client before the connection state is checked. When not
    // connected, the failed-connection dialog opens and nothing is stored.
    client_.sendData(encodeTextFrame(text));
    const Message message = outgoing(QString::fromLatin1(kTextFrameType), text);
    if (client_.connectState() != TCPClient::kConnected) {
        showConnectFailedDialog();
        return;
    }
    storeSent(message, [this](bool stored) {
        // The input is cleared only once the message is stored.
        if (stored) {
            view_.clearInput();
        }
    });
}

void CommunicateState::sendFile(const QString& path) {
    const QString name = lastPathComponent(path);
    client_.sendData(encodeFileOfferFrame(name));
    const Message message = outgoing(QString::fromLatin1(kFileOfferFrameType), name);
    if (client_.connectState() != TCPClient::kConnected) {
        showConnectFailedDialog();
        return;
    }
    // Listed before the insert: if the state is destroyed first, the insert callback returns on
    // its null self and the destructor registers the file instead.
    unconfirmedOffers_.append(path);
    storeSent(message, [this, path](bool stored) {
        // Removed whether or not the insert succeeded, and only a stored offer is registered for
        // download.
        unconfirmedOffers_.removeOne(path);
        if (stored) {
            raise(kAddDownload, path);
        }
    });
}

void CommunicateState::storeSent(const Message& message, std::function<void(bool)> done) {
    QPointer<CommunicateState> self(this);
    db_.insertMessage(message, [self, message, done](const DbResult<qint64>& result) {
        if (!self) {
            return;
        }
        if (!result.ok()) {
            done(false);  // the failure is already on the console
            return;
        }
        // On a desktop, the rest of the application hears that stored messages changed.
        if (!Tools::isPhone()) {
            self->raise(kNewMessage, QString());
        }
        // Stored either way; shown only while its peer is still the one on screen.
        const bool samePeer = message.destIP == self->peer().ipAddress;
        done(true);
        if (samePeer) {
            self->messages_.append(message);
            self->appended();
            self->scheduleJumpToEnd();
        }
    });
}

void CommunicateState::chooseFile() {
    QPointer<CommunicateState> self(this);
    view_.openFileChooser([self](const QString& path) {
        if (self && !path.isEmpty()) {
            self->sendFile(path);
        }
    });
}

void CommunicateState::choosePhoto() {
    // need logs the missing service, and without a picker nothing happens.
    auto* picker = context().services().need<PhotoPickerService>("photo picker service");
    if (!picker) {
        return;
    }
    QPointer<CommunicateState> self(this);
    picker->pickImage([self](const QString& path) {
        if (self && !path.isEmpty()) {
            self->sendFile(path);
        }
    });
}

void CommunicateState::dropFile(const QStringList& items) {
    // Exactly one regular file is accepted; two files or a folder bring up the drag error dialog
    // instead.
    if (items.size() != 1 || !QFileInfo(items.first()).isFile()) {
        showDragErrorDialog();
        return;
    }
    sendFile(items.first());
}

void CommunicateState::showDeleteDialog() {
    QPointer<CommunicateState> self(this);
    view_.showDeleteDialog([self](bool confirmed) {
        if (!self || !confirmed) {
            return;
        }
        console(QStringLiteral("delete"));
        const QString address = self->peer().ipAddress;
        if (!address.isEmpty()) {  // an empty address would match every row
            self->db_.deleteConversation(address);
        }
        ++self->loadSerial_;  // a load in flight would bring the rows back on screen
        self->loading_ = false;
        self->receivedWhileLoading_.clear();
        self->messages_.clear();
        self->changed();
        if (!Tools::isPhone()) {
            self->raise(kNewMessage, QString());
        }
    });
}

void CommunicateState::showConnectFailedDialog() {
    QPointer<CommunicateState> self(this);
    view_.showConnectFailedDialog([self](bool reconnect) {
        if (self && reconnect) {
            const DeviceInfo device = self->peer();
            self->connectTo(device.deviceName, device.ipAddress);
        }
    });
}

void CommunicateState::showDragErrorDialog() {
    view_.showDragErrorDialog();
}

void CommunicateState::changed() {
    // Example: at count 3, changed() makes both changeCount_ and replacedAt_ 4. Two appends then
    // make the count 6, and a view that drew change 4 adds only the last two messages.
    replacedAt_ = ++changeCount_;
    Q_EMIT changeCountChanged(changeCount_);
}

void CommunicateState::appended() {
    // replacedAt_ stays as it is, telling the view that only messages at the end are new.
    ++changeCount_;
    Q_EMIT changeCountChanged(changeCount_);
}

void CommunicateState::scheduleJumpToEnd() {
    QPointer<CommunicateState> self(this);
    // The jump runs kJumpAfterAppendMs later and only if the state still exists.
    QTimer::singleShot(kJumpAfterAppendMs, this, [self] {
        if (self) {
            self->view_.jumpToEnd();
        }
    });
}

void CommunicateState::connectTo(const QString& name, const QString& address) {
    QPointer<CommunicateState> self(this);
    client_.connect(name, address,
                    [self](const QString& name, const QString& address, bool success) {
                        if (self) {
                            self->connectResult(name, address, success);
                        }
                    });
}

Message CommunicateState::outgoing(const QString& type, const QString& content) const {
    Message message;
    message.content = content;
    message.type = type;
    message.status = QStringLiteral("0");
    message.destIP = peer().ipAddress;
    message.datetime = currentTimeText();
    return message;
}

void CommunicateState::raise(const QString& event, const QString& value) {
    if (onEvent_) {
        onEvent_(event, value);
    }
}

}  // namespace vexo
