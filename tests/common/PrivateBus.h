#pragma once

// A session bus of the test's own, so no test reaches the user's desktop services.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

struct PrivateBus {
    // The bus's socket lies here, not among the desktop's in /tmp: a daemon that is killed leaves
    // its socket behind, and this folder goes with the test.
    QTemporaryDir folder;
    QProcess daemon;
    QString address;  // empty when no dbus-daemon could be started
    PrivateBus() {
        const QString program = QStandardPaths::findExecutable("dbus-daemon");
        if (program.isEmpty() || !folder.isValid()) return;
        daemon.start(program, {"--session", "--nofork", "--print-address", "--address=unix:dir=" + folder.path()});
        // A busy machine may take seconds to start it, and a test without its bus skips.
        if (!daemon.waitForReadyRead(60000)) return;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(3000);
    }
};
