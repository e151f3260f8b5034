#pragma once

#include "phone/SimulatedPhoneFixture.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// A real phonewire process in serve mode, talked to line by line.
class ServedPhonewire {
public:
    explicit ServedPhonewire(const QString& simulatedPhone, const QString& workingFolder = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PHONEWIRE_SIM", simulatedPhone);
        process.setProcessEnvironment(environment);
        if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(PHONEWIRE_PATH, {"--serve"});
        process.waitForStarted();
    }
    ~ServedPhonewire() {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished();
    }

    // Sends one line and returns every line up to and including the first that is not a
    // progress line (each without its line feed).
    QList<QByteArray> ask(const QByteArray& line) {
        process.write(line + '\n');
        return readReply();
    }

    // Every line up to and including the next one that is not a progress line. The wait is for
    // a helper that hangs: one that is merely slow (a long line read on a busy machine) must not
    // leave its reply to be taken for the next one's.
    QList<QByteArray> readReply() {
        QList<QByteArray> lines;
        for (;;) {
            while (!process.canReadLine())
                if (!process.waitForReadyRead(120000)) return lines;
            QByteArray read = process.readLine();
            read.chop(1);
            lines.append(read);
            if (!read.startsWith("{\"progress\":")) return lines;
        }
    }

    // The reply object of one request.
    QJsonObject reply(const QByteArray& line) {
        const QList<QByteArray> lines = ask(line);
        return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last()).object();
    }

    // Sends a line that ends the loop; true when phonewire then exits with status 0 having
    // written nothing more.
    bool endsWith(const QByteArray& line) {
        process.write(line);
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) return false;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
               process.readAllStandardOutput().isEmpty();
    }

    QProcess process;
};

struct OneShot {
    int exitCode = -1;
    QByteArray output;
};

// phonewire run once with `arguments` (and the simulated phone, when given).
inline OneShot runOnce(const QStringList& arguments, const QString& simulatedPhone = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("PHONEWIRE_SIM");
    if (!simulatedPhone.isEmpty()) environment.insert("PHONEWIRE_SIM", simulatedPhone);
    process.setProcessEnvironment(environment);
    process.start(PHONEWIRE_PATH, arguments);
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput()};
}

inline QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// The phone most tests use:
//   storage 65537 "Internal shared storage" (capacity 1000) and 131073 "SD card" (capacity 2000)
//   1  DCIM/                 2  DCIM/photo.jpg ("0123456789", 4000x3000, thumbnail)
//   3  Empty/                4  notes.txt ("hello")
struct StandardPhone {
    QTemporaryDir dir;
    SimulatedPhoneFixture phone{dir.path() + "/phone"};
    quint32 internal = 0;
    quint32 card = 0;

    StandardPhone() {
        phone.setFriendlyName(QStringLiteral("Pixel 7"));
        internal = phone.addStorage("Internal shared storage", 1000);
        card = phone.addStorage("SD card", 2000);
        const quint32 dcim = phone.addFolder(internal, phoneRootId, "DCIM", 1700000000);
        const quint32 photo = phone.addFile(internal, dcim, "photo.jpg", "0123456789", 1700000100);
        phone.setMedia(photo, 4000, 3000, QStringLiteral("20231114T221320"));
        phone.setThumbnail(photo, "THUMBNAIL");
        phone.addFolder(internal, phoneRootId, "Empty", 1700000200);
        phone.addFile(internal, phoneRootId, "notes.txt", "hello", 1700000300);
        phone.save();
    }
    QString path() const { return phone.descriptionPath(); }
    QString local(const QString& name) const { return dir.path() + '/' + name; }
};
