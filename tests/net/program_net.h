#pragma once

// A fixture for tests that run whole programs on a private virtual network (see netlab.h): each
// program gets a home of its own with the device name it announces.
#include "netlab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vexo::testing {

class ProgramNet : public ::testing::Test {
  protected:
    explicit ProgramNet(int hosts) : lab(hosts) {}

    void SetUp() override {
        if (!lab.unavailable().isEmpty()) {
            GTEST_SKIP() << lab.unavailable().toStdString();
        }
        ASSERT_TRUE(homes.isValid());
    }

    QString home(int host) const {
        return homes.filePath(QStringLiteral("h") + QString::number(host));
    }

    // The program on host, its settings and history kept under home(host).
    std::unique_ptr<NetProcess> start(int host, const QString& program, const QString& name) {
        const QString dir = home(host);
        QDir().mkpath(dir + QStringLiteral("/config/VEXO"));
        // Qt wants its runtime folder private.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
        QFile conf(dir + QStringLiteral("/config/VEXO/VEXO.conf"));
        EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\ndevicename=" + name.toUtf8() + "\n");
        conf.close();
        return std::make_unique<NetProcess>(
            lab, host, QStringLiteral("env"),
            QStringList{QStringLiteral("HOME=") + dir,
                        QStringLiteral("XDG_CONFIG_HOME=") + dir + QStringLiteral("/config"),
                        QStringLiteral("XDG_DATA_HOME=") + dir + QStringLiteral("/data"),
                        QStringLiteral("XDG_RUNTIME_DIR=") + dir,
                        QStringLiteral("QT_QPA_PLATFORM=offscreen"), program});
    }

    // Asks a program for its device list ("devices" on its standard input) until it holds
    // expected, or the wait ends.
    static bool lists(NetProcess& program, const QString& expected) {
        using namespace std::chrono_literals;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            program.send(QStringLiteral("devices"));
            if (auto line = program.waitFor(QStringLiteral("devices: "), 1s);
                line && *line == expected) {
                return true;
            }
            program.pump(100ms);
        }
        ADD_FAILURE() << "the list never became " << expected.toStdString() << "; it said:\n"
                      << program.lines().join(u'\n').toStdString();
        return false;
    }

    // The sqlite3 tool's answer to sql on host's history.
    QString sqlite(int host, const QString& sql) {
        QString output;
        NetLab::run({QStringLiteral("sqlite3"), home(host) + QStringLiteral("/data/VEXO/chatdb.db"),
                     sql},
                    &output);
        return output.trimmed();
    }

    NetLab lab;
    QTemporaryDir homes;
};

}  // namespace vexo::testing
