#include "common/DesktopRecorder.h"

#include <QDir>
#include <QFile>

#include <glib.h>

QString recorderRecord(const QString& folder) { return folder + "/received"; }

QStringList recorderReceived(const QString& folder) {
    QFile file(recorderRecord(folder));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Skipping empty parts drops the piece after the final line feed, so "a\nb\n" gives two
    // entries; an empty argument is dropped too.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void installRecorderApplication(const QString& folder, const QString& id, const QByteArrayList& types, bool listed) {
    QDir().mkpath(folder);
    const QString script = folder + "/record.sh";
    QFile scriptFile(script);
    if (scriptFile.open(QIODevice::WriteOnly))
        scriptFile.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + recorderRecord(folder).toUtf8() +
                         "'; done\n");
    scriptFile.close();
    // The entry's Exec names the script itself, so it needs the execute bit.
    scriptFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString applications = QFile::decodeName(g_get_user_data_dir()) + "/applications";
    QDir().mkpath(applications);
    QFile entry(applications + "/" + id);
    if (entry.open(QIODevice::WriteOnly))
        entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.toUtf8() + " %F\nMimeType=" +
                    types.join(';') + ";\n");
    if (listed) {
        QFile cache(applications + "/mimeinfo.cache");
        if (cache.open(QIODevice::WriteOnly)) {
            cache.write("[MIME Cache]\n");
            for (const QByteArray& type : types) cache.write(type + "=" + id.toUtf8() + ";\n");
        }
    }
    const QString config = QFile::decodeName(g_get_user_config_dir());
    QDir().mkpath(config);
    // Opening truncates the list, so a later install replaces the defaults of an earlier one.
    QFile defaults(config + "/mimeapps.list");
    if (defaults.open(QIODevice::WriteOnly)) {
        defaults.write("[Default Applications]\n");
        for (const QByteArray& type : types) defaults.write(type + "=" + id.toUtf8() + "\n");
    }
}
