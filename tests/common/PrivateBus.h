#pragma once

// A session bus of the test's own, so no test reaches the user's desktop services.

#include <QProcess>
#include <QStandardPaths>
#include <QString>

struct PrivateBus {
    QProcess daemon;
    QString address;  // empty when no dbus-daemon could be started
    PrivateBus() {
        const QString program = QStandardPaths::findExecutable("dbus-daemon");
        if (program.isEmpty()) return;
        daemon.start(program, {"--session", "--nofork", "--print-address"});
        if (!daemon.waitForReadyRead(5000)) return;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(3000);
    }
};
