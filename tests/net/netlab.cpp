/*
 * Builds a private network out of Linux namespaces by running `ip` commands, tears it down again,
 * and drives programs inside it. NetLab creates a hub namespace with a bridge, then per host a
 * namespace joined to that bridge by a veth pair. NetLab::run is the single path through which
 * every command, including runIn, addAddress and unplug, is executed and its output checked.
 * NetProcess starts a program through `ip netns exec` and builds a growing list of complete output
 * lines; waitFor, pump and finish all feed that list through collect.
 */
#include "netlab.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <unistd.h>

namespace vexo::testing {

namespace {

// Removes the namespaces of labs whose test process died before it could clean up.
void removeStaleLabs() {
    // Lab names are "vx<pid>hub" or "vx<pid>h<n>", so the captured pid tells whether the owning
    // test process still exists under /proc.
    QString list;
    if (!NetLab::run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("list")},
                     &list)) {
        return;
    }
    static const QRegularExpression name(QStringLiteral("^vx(\\d+)(hub|h\\d+)\\b"));
    for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts)) {
        const auto match = name.match(line);
        if (match.hasMatch() && !QFileInfo::exists(QStringLiteral("/proc/") + match.captured(1))) {
            // The first space-separated word of the listed line is the namespace name.
            NetLab::run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"),
                         line.section(u' ', 0, 0)});
        }
    }
}

}  // namespace

// hub_ is set before the early returns, so the destructor always has a hub name to delete.
NetLab::NetLab(int hosts) : prefix_(QStringLiteral("vx%1").arg(::getpid())), hosts_(0) {
    hub_ = prefix_ + QStringLiteral("hub");
    if (::geteuid() != 0) {
        unavailable_ = QStringLiteral("network namespaces need root; run the tests as root");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
        unavailable_ = QStringLiteral("the ip command (iproute2) is not installed");
        return;
    }
    removeStaleLabs();
    const auto ip = [](QStringList args) { return run(QStringList{QStringLiteral("ip")} + args); };
    // With multicast snooping off, the bridge floods multicast frames to every port instead of
    // only to ports that joined a group.
    bool ok = ip({QStringLiteral("netns"), QStringLiteral("add"), hub_}) &&
              ip({QStringLiteral("-n"), hub_, QStringLiteral("link"), QStringLiteral("add"),
                  QStringLiteral("br0"), QStringLiteral("type"), QStringLiteral("bridge"),
                  QStringLiteral("mcast_snooping"), QStringLiteral("0")}) &&
              ip({QStringLiteral("-n"), hub_, QStringLiteral("link"), QStringLiteral("set"),
                  QStringLiteral("br0"), QStringLiteral("up")});
    // Each host i gets namespace ns(i), with "p<i>" as its hub-side veth end and "eth0" as the end
    // inside the host.
    for (int i = 0; ok && i < hosts; ++i) {
        const QString host = ns(i);
        const QString port = QStringLiteral("p%1").arg(i);
        ok = ip({QStringLiteral("netns"), QStringLiteral("add"), host});
        if (ok) {
            // hosts_ counts namespaces already created, and it is raised before the link steps. If
            // a later step fails, the destructor still deletes this namespace.
            hosts_ = i + 1;
        }
        ok = ok &&
             ip({QStringLiteral("-n"), hub_, QStringLiteral("link"), QStringLiteral("add"), port,
                 QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                 QStringLiteral("name"), QStringLiteral("eth0"), QStringLiteral("netns"), host}) &&
             ip({QStringLiteral("-n"), hub_, QStringLiteral("link"), QStringLiteral("set"), port,
                 QStringLiteral("master"), QStringLiteral("br0"), QStringLiteral("up")}) &&
             ip({QStringLiteral("-n"), host, QStringLiteral("addr"), QStringLiteral("add"),
                 address(i) + QStringLiteral("/24"), QStringLiteral("dev"),
                 QStringLiteral("eth0")}) &&
             ip({QStringLiteral("-n"), host, QStringLiteral("link"), QStringLiteral("set"),
                 QStringLiteral("lo"), QStringLiteral("up")}) &&
             ip({QStringLiteral("-n"), host, QStringLiteral("link"), QStringLiteral("set"),
                 QStringLiteral("eth0"), QStringLiteral("up")}) &&
             ip({QStringLiteral("-n"), host, QStringLiteral("route"), QStringLiteral("add"),
                 QStringLiteral("default"), QStringLiteral("dev"), QStringLiteral("eth0")});
    }
    if (!ok) {
        unavailable_ = QStringLiteral("could not build the network namespaces (see the ip errors)");
    }
}

// Deleting a namespace also removes the veth ends and the bridge it holds.
NetLab::~NetLab() {
    for (int i = 0; i < hosts_; ++i) {
        run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), ns(i)});
    }
    run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), hub_});
}

QString NetLab::ns(int host) const {
    return prefix_ + QStringLiteral("h%1").arg(host);
}

QString NetLab::address(int host) const {
    return QStringLiteral("10.77.0.%1").arg(host + 1);
}

bool NetLab::run(const QStringList& command, QString* output) {
    QProcess process;
    // Merging the channels puts the command's error text into the output that is printed on
    // failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(30000)) {
        // Kill and wait again so a hung command is reaped before returning false.
        process.kill();
        process.waitForFinished();
        return false;
    }
    const QString text = QString::fromUtf8(process.readAll());
    if (output) {
        *output = text;
    }
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) {
        fprintf(stderr, "%s: %s\n", qPrintable(command.join(u' ')), qPrintable(text));
    }
    return ok;
}

// Prefixes the command with `ip netns exec <ns(host)>`, so it runs inside that host's namespace.
bool NetLab::runIn(int host, const QStringList& command, QString* output) const {
    return run(QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"),
                           ns(host)} +
                   command,
               output);
}

bool NetLab::addAddress(int host, const QString& cidr) const {
    return run({QStringLiteral("ip"), QStringLiteral("-n"), ns(host), QStringLiteral("addr"),
                QStringLiteral("add"), cidr, QStringLiteral("dev"), QStringLiteral("eth0")});
}

// Downing the hub-side end cuts the host off while its program and its own eth0 stay untouched.
bool NetLab::unplug(int host) const {
    return run({QStringLiteral("ip"), QStringLiteral("-n"), hub_, QStringLiteral("link"),
                QStringLiteral("set"), QStringLiteral("p%1").arg(host), QStringLiteral("down")});
}

NetProcess::NetProcess(const NetLab& lab, int host, const QString& program,
                       const QStringList& args) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(
        QStringLiteral("ip"),
        QStringList{QStringLiteral("netns"), QStringLiteral("exec"), lab.ns(host), program} + args);
    // `ip` execs the program in place, so the started process is the program itself.
    process_.waitForStarted();
}

NetProcess::~NetProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// partial_ keeps the bytes after the last newline until the rest of the line arrives. Lines are
// split as bytes before decoding, so a UTF-8 character split across reads stays whole. Example:
// reading "ab\ncd" adds "ab" and leaves "cd" pending.
void NetProcess::collect() {
    partial_ += process_.readAllStandardOutput();
    qsizetype newline;
    while ((newline = partial_.indexOf('\n')) >= 0) {
        lines_ << QString::fromUtf8(partial_.left(newline));
        partial_.remove(0, newline + 1);
    }
}

std::optional<QString> NetProcess::waitFor(const QString& text, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        collect();
        // seen_ moves past every line it scans, matching or not, so each line is considered by at
        // most one waitFor call.
        for (; seen_ < lines_.size(); ++seen_) {
            if (lines_.at(seen_).contains(text)) {
                // The post-increment resumes the next call after the returned line.
                return lines_.at(seen_++);
            }
        }
        const qint64 left = timeout.count() - clock.elapsed();
        // Lines already collected are scanned before this check, so output printed just before the
        // process exited still counts.
        if (left <= 0 || process_.state() == QProcess::NotRunning) {
            return std::nullopt;
        }
        // Waiting at most 100 ms at a time keeps the timeout and exit checks current.
        process_.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 100)));
    }
}

void NetProcess::pump(std::chrono::milliseconds duration) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(static_cast<int>(duration.count() - clock.elapsed()));
        collect();
    }
    // A final collect picks up output that arrived after the loop ended.
    collect();
}

void NetProcess::send(const QString& command) {
    // Commands are read line by line on the other side, so the trailing newline is needed.
    process_.write(command.toUtf8() + '\n');
    process_.waitForBytesWritten(1000);
}

bool NetProcess::finish(std::chrono::milliseconds timeout) {
    // Closing stdin gives the program end of input.
    process_.closeWriteChannel();
    const bool done = process_.waitForFinished(static_cast<int>(timeout.count()));
    collect();
    // Succeeds only if the program exited within the timeout with code 0. Its remaining output has
    // been collected either way.
    return done && process_.exitCode() == 0;
}

// Counts over all collected lines, independent of the waitFor cursor.
int NetProcess::count(const QString& text) const {
    int n = 0;
    for (const QString& line : lines_) {
        n += line.contains(text) ? 1 : 0;
    }
    return n;
}

}  // namespace vexo::testing
