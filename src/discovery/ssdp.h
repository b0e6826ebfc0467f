#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>

class QTimer;
class QUdpSocket;

namespace vexo {

class DeviceInfoService;
class PreferencesService;

// True when the first three dot-separated parts of a and b are the same text (textual, not
// numeric). Throws std::invalid_argument when either has fewer than three parts.
bool compareIPinLocal(const QString& a, const QString& b);

// True as soon as address shares its /24 network with one of localIP, tried in order.
bool isLANIP(const QString& address, const QStringList& localIP);

// Walks the remembered peer addresses: each address in one of this device's /24 networks gets
// sendSearch; the others are removed. An address that cannot be compared is logged and kept.
void walkDeviceAddresses(QStringList& deviceAddresses, const QStringList& localIP,
                         const std::function<void(const QString&)>& sendSearch);

// The discovery agent: owns the one UDP socket of the discovery protocol, announces this device,
// searches for peers, answers their searches and hands presence records and leave notices to its
// owner through one callback.
class ssdp final : public QObject {
    Q_OBJECT

  public:
    using Callback = std::function<void(const QString& text, const QString& address)>;

    ssdp(DeviceInfoService* deviceInfo, PreferencesService* prefs, QObject* parent = nullptr);
    ~ssdp() override;

    // How often the presence record is repeated; 60 seconds unless a test shortens it.
    void setAnnounceInterval(std::chrono::milliseconds interval);

    // The owner's callback for presence records and leave notices; start sets it too.
    void setCallback(Callback callback) { dataCallback = std::move(callback); }

    void start(Callback callback);
    void stop();
    void leave();
    void search();
    void searchOne(const QString& address);
    void broadcastSelf();
    void processComing(const QByteArray& datagram, const QHostAddress& sender);
    void addDeviceAddress(const QString& address);
    void recordLocalIP();
    void getHostName();
    bool isLANIP(const QString& address) const;

    const QString& currentDeviceName() const { return deviceName; }
    const QString& currentType() const { return type; }
    const QString& currentPresenceRecord() const { return presenceRecord; }
    const QStringList& localAddresses() const { return localIP; }
    const QStringList& knownAddresses() const { return deviceAddresses; }
    bool isBound() const { return !mDataSocket.isNull(); }

    static constexpr quint16 kPort = 2023;
    static constexpr int kMulticastTtl = 32;
    static constexpr int kReceiveBuffer = 262144;
    // The most peer addresses remembered for unicast searches: several full local /24 networks.
    static constexpr qsizetype kMaxDeviceAddresses = 1024;

  private:
    bool sendTo(const QByteArray& datagram, const QHostAddress& address);
    bool bindSocket();
    void joinGroupOnEachInterface();
    void readPending();
    void closeSocket();
    void stopTimer();

    PreferencesService* prefs;
    DeviceInfoService* deviceInfo_;
    QString deviceName;
    const QHostAddress multicastAddress{QStringLiteral("239.101.101.101")};
    const QHostAddress broadcastAddress{QHostAddress::Broadcast};
    const quint16 port = kPort;
    QTimer* _timer = nullptr;
    QString type;
    QString presenceRecord;
    QStringList localIP;
    QStringList deviceAddresses;
    QPointer<QUdpSocket> mDataSocket;
    QString sourceAddress;
    Callback dataCallback;

    std::chrono::milliseconds announceInterval_{std::chrono::seconds(60)};
};

}  // namespace vexo
