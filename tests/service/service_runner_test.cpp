// Our runner of the background service: the service on a thread of its own, and the named
// events between it and the interface.
#include "service/service_runner.h"
#include "app/console.h"
#include "platform/service_registry.h"
#include "support/fake_services.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace Qt::StringLiterals;

// A service that answers every "ping" from two listeners, each with a "pong" naming itself,
// the ping's number and whether it ran off the interface's thread; "stop" ends it.
ServiceConfiguration echoService(QThread* interfaceThread) {
    ServiceConfiguration configuration;
    configuration.android.onStart = [interfaceThread](ServiceInstance& service) {
        for (const QString& listener : {u"a"_s, u"b"_s}) {
            service.on(u"ping"_s, [&service, listener, interfaceThread](const ServicePayload& p) {
                const bool ownThread = QThread::currentThread() != interfaceThread;
                service.invoke(u"pong"_s, {{u"n"_s, p.value(u"n"_s)},
                                           {u"by"_s, listener},
                                           {u"ownThread"_s, ownThread ? u"yes"_s : u"no"_s}});
            });
        }
        service.on(u"stop"_s, [&service](const ServicePayload&) { service.stopSelf(); });
        service.on(u"name"_s, [&service](const ServicePayload&) {
            auto* device = service.nativeServices().get<DeviceInfoService>();
            service.invoke(u"name"_s, {{u"name"_s, device ? device->deviceName() : u""_s}});
        });
    };
    return configuration;
}

class ServiceRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        runner = std::make_unique<ThreadServiceRunner>([](ServiceRegistry& services) {
            auto device = std::make_shared<testing::FakeDeviceInfo>();
            device->name = u"service side"_s;
            services.add<DeviceInfoService>(u"device"_s, device);
        });
        for (const QString& name : {u"pong"_s, u"name"_s}) {
            runner->on(name,
                       [this, name](const ServicePayload& p) { received << qMakePair(name, p); });
        }
    }

    // Configures, waits for the answer, starts.
    void start() {
        std::optional<bool> accepted;
        runner->configure(echoService(QThread::currentThread()),
                          [&accepted](bool ok) { accepted = ok; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.has_value(); }, 5000));
        ASSERT_TRUE(*accepted);
        ASSERT_TRUE(runner->startService());
    }

    QStringList pongs() const {
        QStringList out;
        for (const auto& [name, p] : received) {
            if (name == u"pong") {
                out << p.value(u"by"_s) + p.value(u"n"_s) + u':' + p.value(u"ownThread"_s);
            }
        }
        return out;
    }

    std::unique_ptr<ThreadServiceRunner> runner;
    QList<QPair<QString, ServicePayload>> received;
};

TEST_F(ServiceRunnerTest, EventsReachEveryListenerInTheOrderSentBothWays) {
    start();
    // Sent at once, before the service's loop has even run its start routine.
    ServicePayload payload;
    for (int n = 1; n <= 3; ++n) {
        payload[u"n"_s] = QString::number(n);
        runner->invoke(u"ping"_s, payload);
    }
    payload[u"n"_s] = u"changed after sending"_s;
    ASSERT_TRUE(QTest::qWaitFor([this] { return received.size() == 6; }, 5000));
    EXPECT_EQ(pongs(), (QStringList{u"a1:yes"_s, u"b1:yes"_s, u"a2:yes"_s, u"b2:yes"_s, u"a3:yes"_s,
                                    u"b3:yes"_s}));

    // The service's native services are its own, registered for its context.
    runner->invoke(u"name"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return received.size() == 7; }, 5000));
    EXPECT_EQ(received.last().second.value(u"name"_s), u"service side"_s);
}

TEST_F(ServiceRunnerTest, AStoppedServiceDropsEventsAndCanStartAgain) {
    // Not configured: nothing to start.
    EXPECT_FALSE(runner->startService());

    start();
    EXPECT_FALSE(runner->startService()) << "already running";
    runner->invoke(u"stop"_s);
    // Queued behind the stop: the service has ended by the time it would run.
    runner->invoke(u"ping"_s, {{u"n"_s, u"1"_s}});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !runner->isRunning(); }, 5000));
    runner->invoke(u"ping"_s, {{u"n"_s, u"2"_s}});
    QTest::qWait(100);
    EXPECT_TRUE(pongs().isEmpty()) << pongs().join(u' ').toStdString();

    ASSERT_TRUE(runner->startService());
    runner->invoke(u"ping"_s, {{u"n"_s, u"3"_s}});
    ASSERT_TRUE(QTest::qWaitFor([this] { return pongs().size() == 2; }, 5000));
    EXPECT_EQ(pongs(), (QStringList{u"a3:yes"_s, u"b3:yes"_s}));

    // The end of the program takes a running service down without an event loop.
    runner->stopAndWait();
    EXPECT_FALSE(runner->isRunning());
}

TEST_F(ServiceRunnerTest, AConfigurationWithoutAStartRoutineIsRefused) {
    std::optional<bool> accepted;
    runner->configure(ServiceConfiguration{}, [&accepted](bool ok) { accepted = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.has_value(); }, 5000));
    EXPECT_FALSE(*accepted);
    EXPECT_FALSE(runner->startService());
}

}  // namespace
}  // namespace vexo
