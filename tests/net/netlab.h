#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vexo::testing {

// A private virtual network: a hub namespace holding a bridge and N host namespaces, each with
// one veth link to the bridge, an address 10.77.0.(i+1)/24 and a default route over that link,
// so multicast and broadcast leave through it and never reach the machine's real network.
// Everything is removed again when the lab goes away.
class NetLab final {
  public:
    explicit NetLab(int hosts);
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    // Empty when the lab is up; otherwise why it could not be built (tests skip with it).
    const QString& unavailable() const { return unavailable_; }

    QString ns(int host) const;
    QString address(int host) const;  // dotted IPv4 text
    QString hub() const { return hub_; }

    // Runs a command in the machine's namespace (ip commands) and reports success.
    static bool run(const QStringList& command, QString* output = nullptr);
    bool runIn(int host, const QStringList& command, QString* output = nullptr) const;
    // Adds an extra address to a host's link (e.g. many senders from one namespace).
    bool addAddress(int host, const QString& cidr) const;
    // Takes a host's link down, as if its cable were pulled.
    bool unplug(int host) const;

  private:
    QString hub_;
    QString prefix_;
    int hosts_ = 0;
    QString unavailable_;
};

// A program running inside one host namespace, its standard output read line by line.
class NetProcess final {
  public:
    NetProcess(const NetLab& lab, int host, const QString& program, const QStringList& args);
    ~NetProcess();

    // Waits until a line containing text has been printed; returns it, or nothing on timeout.
    std::optional<QString> waitFor(const QString& text,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Lets the process run for a while, collecting what it prints.
    void pump(std::chrono::milliseconds duration);
    void send(const QString& command);  // one line on its standard input
    bool finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    const QStringList& lines() const { return lines_; }
    int count(const QString& text) const;
    qint64 pid() const { return process_.processId(); }

  private:
    void collect();

    QProcess process_;
    QByteArray partial_;
    QStringList lines_;
    qsizetype seen_ = 0;
};

}  // namespace vexo::testing
