/*
 * Runs device discovery over UDP. It binds its own socket on the discovery port, joins the
 * multicast group on each qualifying interface, and sends the presence record and a search request
 * by multicast and broadcast, resending the record on a timer. Incoming search requests are
 * answered to their sender with the presence record; other datagrams from non-local senders go to
 * the callback. Every sender is remembered in deviceAddresses, which is capped and pruned to peers
 * sharing the first three dotted parts of a local IPv4 address. start must run before anything is
 * sent; stop leaves the groups, sends the leave notice and closes the socket.
 */
#include "discovery/ssdp.h"

#include "app/console.h"
#include "app/json_text.h"
#include "discovery/datagrams.h"
#include "platform/device_info_service.h"
#include "platform/platform.h"
#include "platform/preferences_service.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vexo {
namespace {

// Preference key whose stored value, when present, replaces the platform's device name in
// getHostName.
const QString kDeviceNameKey = QStringLiteral("devicename");

// An interface paired with its first non-loopback address; that address is only logged when
// joining.
struct GroupInterface {
    QNetworkInterface interface;
    QHostAddress address;
};

// Interfaces that take part in the group: loopback addresses left out, and only those whose
// first remaining address is IPv4.
QList<GroupInterface> groupInterfaces() {
    QList<GroupInterface> out;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        QList<QHostAddress> addresses;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (!entry.ip().isLoopback()) {
                addresses << entry.ip();
            }
        }
        if (addresses.isEmpty() || addresses.first().protocol() != QAbstractSocket::IPv4Protocol) {
            continue;
        }
        out << GroupInterface{iface, addresses.first()};
    }
    return out;
}

QString listText(const QStringList& list) {
    return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

void walkDeviceAddresses(QStringList& deviceAddresses, const QStringList& localIP,
                         const std::function<void(const QString&)>& sendSearch) {
    for (qsizetype i = 0; i < deviceAddresses.size(); ++i) {
        const QString entry = deviceAddresses.at(i);
        try {
            if (isLANIP(entry, localIP)) {
                sendSearch(entry);
            } else {
                deviceAddresses.removeAt(i);
                --i;  // the entry that moved into this place is looked at next
            }
        } catch (const std::exception& e) {
            console(QStringLiteral("search: skipped ") + entry + QStringLiteral(": ") +
                    QString::fromUtf8(e.what()));
        }
    }
}

// Either service may be null; getHostName checks each before use.
ssdp::ssdp(DeviceInfoService* deviceInfo, PreferencesService* prefs, QObject* parent)
    : QObject(parent), prefs(prefs), deviceInfo_(deviceInfo) {}

ssdp::~ssdp() = default;

// Changes the running timer at once; with no timer, the value waits for the next start.
void ssdp::setAnnounceInterval(std::chrono::milliseconds interval) {
    announceInterval_ = interval;
    if (_timer) {
        _timer->setInterval(interval);
    }
}

void ssdp::start(Callback callback) {
    // A second start replaces the running socket and timer instead of leaving them behind.
    stopTimer();
    closeSocket();

    dataCallback = std::move(callback);
    // These run before the bind, so presenceRecord and localIP are filled even when the bind
    // fails. In that case the callback is still stored, but there is no socket.
    getHostName();
    recordLocalIP();
    if (!bindSocket()) {
        return;
    }
    joinGroupOnEachInterface();
    // kReceiveBuffer lets datagrams queue in the system between the one-per-event reads of
    // readPending.
    mDataSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                 QVariant(kReceiveBuffer));

    // The presence record goes out before the search request.
    broadcastSelf();
    search();

    // Created only after a successful bind, so a failed start leaves no timer sending through a
    // missing socket.
    _timer = new QTimer(this);
    _timer->setInterval(announceInterval_);
    connect(_timer, &QTimer::timeout, this, [this] {
        // Each tick sends the record as it stood before this tick's refresh.
        broadcastSelf();
        getHostName();
    });
    _timer->start();
}

bool ssdp::bindSocket() {
    // The socket is made by hand so that the reuse options can be set before bind, which they must
    // precede to have any effect.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        console(QStringLiteral("discovery socket failed: ") + errnoText());
        return false;
    }
    const int on = 1;
    const int ttl = kMulticastTtl;
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
    // SO_REUSEPORT is skipped on Android. Elsewhere, its failure fails the whole bind.
    if (ok && currentPlatform() != Platform::android) {
        ok = ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // A failed option also ends here; the message then says bind, but errno holds the option's
    // error.
    if (!ok || ::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        console(QStringLiteral("discovery bind to port %1 failed: ").arg(port) + errnoText());
        ::close(fd);
        return false;
    }

    auto* socket = new QUdpSocket(this);
    // BoundState hands Qt the already bound descriptor. If Qt refuses it, the descriptor is still
    // ours and is closed here.
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        console(QStringLiteral("discovery socket failed: ") + socket->errorString());
        ::close(fd);
        delete socket;
        return false;
    }
    // Loopback is off so the device does not hear its own multicast. Its own broadcasts can still
    // return and are filtered by localIP in processComing.
    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(0));
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(kMulticastTtl));
    connect(socket, &QUdpSocket::readyRead, this, &ssdp::readPending);
    connect(socket, &QUdpSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError) {
        console(QStringLiteral("discovery socket error: ") + socket->errorString());
    });
    mDataSocket = socket;
    return true;
}

void ssdp::joinGroupOnEachInterface() {
    // Interfaces are scanned anew on each call, so one that appears later is not joined until the
    // next start.
    for (const GroupInterface& group : groupInterfaces()) {
        console(QStringLiteral("join multicast at ") + group.interface.name() +
                QStringLiteral(", ") + group.address.toString());
        // One interface refusing the membership must not keep the others out of the group.
        if (!mDataSocket->joinMulticastGroup(multicastAddress, group.interface)) {
            console(QStringLiteral("join multicast failed at ") + group.interface.name() +
                    QStringLiteral(": ") + mDataSocket->errorString());
        }
    }
}

void ssdp::readPending() {
    // One datagram per readiness event: the socket reports the next one on the event loop's next
    // turn, so a sender faster than we are cannot keep the window from its own events.
    if (!mDataSocket || !mDataSocket->hasPendingDatagrams()) {
        return;
    }
    const QNetworkDatagram datagram = mDataSocket->receiveDatagram();
    if (datagram.isValid()) {
        processComing(datagram.data(), datagram.senderAddress());
    }
}

void ssdp::stopTimer() {
    if (_timer) {
        _timer->stop();
        _timer->deleteLater();
        _timer = nullptr;
    }
}

// The timer stops first, so no presence record follows the leave notice.
void ssdp::stop() {
    stopTimer();
    leave();
}

void ssdp::leave() {
    if (!mDataSocket) {
        return;  // never bound: nothing to leave
    }
    // Uses the interfaces present now, which may differ from those joined at start.
    for (const GroupInterface& group : groupInterfaces()) {
        if (!mDataSocket->leaveMulticastGroup(multicastAddress, group.interface)) {
            console(QStringLiteral("leave multicast failed at ") + group.interface.name() +
                    QStringLiteral(": ") + mDataSocket->errorString());
        }
    }
    // Sent only to the multicast group, after leaving it, and before the socket is closed.
    sendTo(encodeLeaveNotice(), multicastAddress);
    closeSocket();
}

void ssdp::closeSocket() {
    if (mDataSocket) {
        mDataSocket->close();
        mDataSocket->deleteLater();
        mDataSocket = nullptr;
    }
}

// Every send goes to the bound discovery port. An address that failed to parse, for example
// QHostAddress("peer"), is null and is refused.
bool ssdp::sendTo(const QByteArray& datagram, const QHostAddress& address) {
    if (!mDataSocket) {
        console(QStringLiteral("discovery send to ") + address.toString() +
                QStringLiteral(" failed: socket is not bound"));
        return false;
    }
    if (address.isNull()) {
        console(QStringLiteral("discovery send failed: not an address"));
        return false;
    }
    if (mDataSocket->writeDatagram(datagram, address, port) < 0) {
        console(QStringLiteral("discovery send to ") + address.toString() +
                QStringLiteral(" failed: ") + mDataSocket->errorString());
        return false;
    }
    return true;
}

// Name and local addresses are refreshed first, so pruning uses the current networks.
void ssdp::search() {
    getHostName();
    const QByteArray request = encodeSearchRequest();
    recordLocalIP();
    walkDeviceAddresses(deviceAddresses, localIP,
                        [&](const QString& entry) { sendTo(request, QHostAddress(entry)); });
    // Broadcast follows only if the multicast send succeeded.
    if (!sendTo(request, multicastAddress)) {
        return;
    }
    sendTo(request, broadcastAddress);
}

void ssdp::searchOne(const QString& address) {
    console(QStringLiteral("search one ") + address);
    sendTo(encodeSearchRequest(), QHostAddress(address));
}

// Sends the stored record without rebuilding it; the timer refreshes it after the send.
void ssdp::broadcastSelf() {
    console(QStringLiteral("broadcast name: ") + presenceRecord);
    const QByteArray record = presenceRecord.toUtf8();
    sendTo(record, multicastAddress);
    sendTo(record, broadcastAddress);
}

void ssdp::processComing(const QByteArray& datagram, const QHostAddress& sender) {
    const QString text = QString::fromUtf8(datagram);  // malformed sequences become U+FFFD
    const QString address = sender.toString();
    console(QStringLiteral("received data ") + text + QLatin1Char(' ') + address);
    if (text.isEmpty()) {
        return;
    }
    // The sender is remembered before parsing, so even an unparsable or search datagram adds its
    // address.
    addDeviceAddress(address);

    QString error;
    const auto object = parseJsonObject(text, error);
    // kind stays empty when the text is not a JSON object or lacks a string type; error then holds
    // the reason.
    const auto kind = object ? stringField(*object, "type", error) : std::nullopt;
    if (!kind) {
        console(QStringLiteral("discovery datagram from ") + address +
                QStringLiteral(" dropped: ") + error);
        return;
    }
    // Search requests are answered with a freshly built record and never reach the callback.
    if (*kind == QLatin1String(kSearchType)) {
        getHostName();
        sendTo(presenceRecord.toUtf8(), sender);
        return;
    }
    // Set for every non-search datagram, even one this device sent itself.
    sourceAddress = address;
    if (localIP.contains(sourceAddress)) {
        return;  // this device's own datagram, come back by broadcast
    }
    if (!dataCallback) {
        return;
    }
    // Only std::exception is caught; anything else leaves processComing.
    try {
        dataCallback(text, sourceAddress);
    } catch (const std::exception& e) {
        console(QStringLiteral("discovery callback failed: ") + QString::fromUtf8(e.what()));
    }
}

// Already known or local addresses are ignored. A new one gets a direct search once and is then
// added.
void ssdp::addDeviceAddress(const QString& address) {
    console(address + QStringLiteral(", localIP:") + listText(localIP));
    if (localIP.contains(address) || deviceAddresses.contains(address)) {
        return;
    }
    // Uses walkDeviceAddresses with a no-op sender, so this pruning sends nothing.
    if (deviceAddresses.size() >= kMaxDeviceAddresses) {
        // Sender addresses cost nothing to forge. Forget those outside this device's networks,
        // as the next search would; a list still full of local peers takes no more.
        walkDeviceAddresses(deviceAddresses, localIP, [](const QString&) {});
        if (deviceAddresses.size() >= kMaxDeviceAddresses) {
            console(QStringLiteral("peer address ") + address +
                    QStringLiteral(" not remembered: too many peer addresses"));
            return;
        }
    }
    searchOne(address);
    deviceAddresses << address;
}

// Keeps every IPv4 address, loopback included, unlike groupInterfaces. The list is built apart and
// swapped in whole.
void ssdp::recordLocalIP() {
    QStringList fresh;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) {
                continue;
            }
            const QString ip = entry.ip().toString();
            console(QStringLiteral("recordLocalIP: ") + ip);
            fresh << ip;
        }
    }
    localIP = std::move(fresh);
}

// On Android the model stands in for the name. Without deviceInfo_ and without a stored name,
// deviceName keeps its previous value.
void ssdp::getHostName() {
    const Platform platform = currentPlatform();
    if (deviceInfo_) {
        deviceName =
            platform == Platform::android ? deviceInfo_->model() : deviceInfo_->deviceName();
    }
    type = platformCode(platform);
    if (prefs) {
        if (const auto stored = prefs->getString(kDeviceNameKey)) {
            deviceName = *stored;
        }
    }
    presenceRecord = QString::fromUtf8(encodePresenceRecord(deviceName, type));
}

bool ssdp::isLANIP(const QString& address) const {
    return vexo::isLANIP(address, localIP);
}

bool isLANIP(const QString& address, const QStringList& localIP) {
    for (const QString& local : localIP) {
        if (compareIPinLocal(address, local)) {
            return true;
        }
    }
    return false;
}

bool compareIPinLocal(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    if (left.size() < 3 || right.size() < 3) {
        throw std::invalid_argument("address has fewer than three parts: " +
                                    (left.size() < 3 ? a : b).toStdString());
    }
    return left[0] == right[0] && left[1] == right[1] && left[2] == right[2];
}

}  // namespace vexo
