// Hosts one discovery agent the way the program does and prints what its owner receives, so
// namespace tests and benchmarks can watch the protocol from outside.
//   discovery_probe [--name NAME] [--interval-ms N] [--quiet]
// Prints the agent's console lines, plus "callback <text> <address>" for each record handed to
// the owner and "devices: name@address, ..." after each registry change. Reads commands on
// standard input: "search", "start" (starts the agent again), "stop", "cpu" (prints
// "cpu_ms N"), "quit"; end of input quits.

#include "app/app_context.h"
#include "app/console.h"
#include "app/discovery_record.h"
#include "discovery/ssdp.h"
#include "platform/service_registry.h"

#include "stdin_commands.h"
#include "support/fake_services.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

class PrintingScreen final : public vexo::DeviceScreen {
  public:
    void updateDevices(vexo::DeviceList& devices) override {
        QStringList parts;
        for (const vexo::DeviceInfo& device : devices) {
            parts << device.deviceName + u'@' + device.ipAddress;
        }
        vexo::console(QStringLiteral("devices: ") + parts.join(QStringLiteral(", ")));
    }
    void newMessage(const vexo::Message&) override {}
    void updateLastMessage() override {}
};

long cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000L; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString name = QStringLiteral("probe");
    int intervalMs = 60000;
    bool quiet = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--name") && i + 1 < args.size()) {
            name = args[++i];
        } else if (args[i] == QLatin1String("--interval-ms") && i + 1 < args.size()) {
            intervalMs = args[++i].toInt();
        } else if (args[i] == QLatin1String("--quiet")) {
            quiet = true;
        }
    }

    auto info = std::make_shared<vexo::testing::FakeDeviceInfo>();
    info->name = name;
    vexo::ServiceRegistry& services = vexo::processServices();
    services.add<vexo::DeviceInfoService>(QStringLiteral("device_info"), info);
    services.add<vexo::PreferencesService>(QStringLiteral("preferences"),
                                           std::make_shared<vexo::testing::FakePreferences>());

    if (quiet) {
        // Only what the owner receives; the agent's own lines would swamp a benchmark.
        std::freopen("/dev/null", "w", stdout);
    }
    PrintingScreen screen;
    vexo::AppContext& ctx = vexo::context();
    ctx.devicekey().attach(&screen);
    long callbacks = 0;
    ctx.deviceSSDP().setAnnounceInterval(std::chrono::milliseconds(intervalMs));
    const auto owner = [&](const QString& text, const QString& address) {
        ++callbacks;
        if (!quiet) {
            vexo::console(QStringLiteral("callback ") + text + u' ' + address);
        }
        vexo::updateDiscoveryRecord(ctx.listDevices(), ctx.devicekey(), text, address);
    };
    ctx.deviceSSDP().start(owner);

    vexo::testing::StdinCommands commands(
        [&](const std::string& command) {
            if (command == "search") {
                ctx.deviceSSDP().search();
            } else if (command == "start") {
                ctx.deviceSSDP().start(owner);
            } else if (command == "stop") {
                ctx.deviceSSDP().stop();
                std::fprintf(stderr, "stopped\n");
            } else if (command == "cpu") {
                std::fprintf(stderr, "cpu_ms %ld callbacks %ld\n", cpuMilliseconds(), callbacks);
            } else if (command == "quit") {
                app.quit();
            }
        },
        [&app] { app.quit(); });
    return QCoreApplication::exec();
}
