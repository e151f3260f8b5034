#include "common/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/Defaults.h"

TestDir::TestDir() = default;

TestDir::TestDir(const QStringList& names) { create(names); }

void TestDir::create(const QStringList& names) const {
    for (const QString& name : names) {
        const QString full = path(name);
        if (name.endsWith('/')) {
            QDir().mkpath(full);
            continue;
        }
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        if (file.open(QIODevice::WriteOnly)) file.write(name.toUtf8());
    }
}

QString TestDir::path() const { return dir.path(); }

QString TestDir::path(const QString& relative) const {
    QString rel = relative;
    while (rel.endsWith('/')) rel.chop(1);
    return rel.isEmpty() ? dir.path() : dir.path() + '/' + rel;
}

QString usePrivateHome() {
    // A save still queued from before lands in the home it was made in, not in the next one.
    Defaults::finishSavesQueued();
    static QTemporaryDir root;
    static int serial = 0;
    const QString base = root.path() + "/home" + QString::number(++serial);
    const QStringList subfolders = {"", "/.config", "/.local/share", "/.local/state", "/.cache", "/runtime"};
    for (const QString& sub : subfolders) QDir().mkpath(base + sub);
    QFile::setPermissions(base + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", base.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (base + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (base + "/.local/share").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (base + "/.local/state").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (base + "/.cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (base + "/runtime").toLocal8Bit());
    return base;
}
