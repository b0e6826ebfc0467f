// Discovery datagrams as the agent receives them, without a socket: processComing on each, with
// the owner's record update on a registry behind it, the way the home controller wires them.
//
// Input: one datagram per line; a line's first byte picks the sender (a = 0, b = 1, ... modulo
// the address table below), the rest of the line is the datagram, possibly empty.

#include "app/discovery_record.h"
#include "discovery/ssdp.h"
#include "fuzz/fuzz_support.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexo::fuzz {
namespace {

// Senders: this device's own addresses (loopback, and its first other one if it has any), then
// peers in and out of its networks. Few on purpose, so that records from one sender meet.
std::vector<QHostAddress> senderTable(const QStringList& localIP) {
    QHostAddress ownLan(QStringLiteral("127.0.0.2"));
    for (const QString& ip : localIP) {
        if (ip != QLatin1String("127.0.0.1")) {
            ownLan = QHostAddress(ip);
            break;
        }
    }
    return {
        QHostAddress(QStringLiteral("127.0.0.1")),    ownLan,
        QHostAddress(QStringLiteral("10.77.0.2")),    QHostAddress(QStringLiteral("10.77.0.3")),
        QHostAddress(QStringLiteral("10.77.1.2")),    QHostAddress(QStringLiteral("192.168.1.20")),
        QHostAddress(QStringLiteral("192.168.1.21")), QHostAddress(QStringLiteral("0.0.0.0"))};
}

bool unique(const QStringList& list) {
    return QStringList(list).removeDuplicates() == 0;
}

class Screen final : public DeviceScreen {
  public:
    explicit Screen(const DeviceList& registry) : registry_(registry) {}
    void updateDevices(DeviceList& devices) override {
        check(&devices == &registry_, "the device list is handed the registry itself");
    }
    void newMessage(const Message&) override {}
    void updateLastMessage() override {}

  private:
    const DeviceList& registry_;
};

void checkRegistry(const DeviceList& registry, const QStringList& localIP,
                   const QStringList& senders) {
    QStringList addresses;
    for (const DeviceInfo& entry : registry) {
        addresses << entry.ipAddress;
    }
    check(unique(addresses), "at most one registry entry per address");
    for (const QString& address : addresses) {
        check(!localIP.contains(address), "this device never lists itself");
        check(senders.contains(address), "every entry is a sender that was heard");
    }
}

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vexo::fuzz::silenceConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vexo;
    using namespace vexo::fuzz;

    // No device information and no preferences: the agent announces the platform's defaults.
    ssdp agent(nullptr, nullptr);
    agent.recordLocalIP();
    const QStringList localIP = agent.localAddresses();
    static const std::vector<QHostAddress> table = senderTable(localIP);

    DeviceList registry;
    Screen screen(registry);
    ScreenHandle<DeviceScreen> devicekey;
    devicekey.attach(&screen);
    agent.setCallback([&](const QString& text, const QString& address) {
        updateDiscoveryRecord(registry, devicekey, text, address);
    });

    QStringList senders;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& line : input.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const QHostAddress& sender = table[static_cast<uint8_t>(line[0] - 'a') % table.size()];
        const QByteArray datagram = line.mid(1);
        senders << sender.toString();

        const DeviceList before = registry;
        const QStringList knownBefore = agent.knownAddresses();
        agent.processComing(datagram, sender);

        const QStringList& known = agent.knownAddresses();
        if (datagram.isEmpty()) {
            check(registry == before && known == knownBefore, "an empty datagram changes nothing");
        }
        check(unique(known), "each peer address is remembered once");
        for (const QString& address : known) {
            check(!localIP.contains(address), "this device's own addresses are not peers");
            check(senders.contains(address), "every remembered address is a sender");
        }
        checkRegistry(registry, localIP, senders);
    }
    return 0;
}
