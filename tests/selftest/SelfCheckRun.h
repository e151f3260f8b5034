#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include "common/PrivateWorld.h"
#include "common/TestDir.h"

// A world of its own for one run of the program: home, XDG folders and temporary folder, with
// one application registered as the default for plain text (the "Open with" checks look for
// the default application, as every desktop has one).
struct PrivateWorld {
    TestDir dir{{"home/", "config/tarnwell/", "data/applications/", "cache/", "runtime/", "tmp/", "media/"}};

    PrivateWorld() {
        QFile::setPermissions(dir.path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write("data/applications/notes.desktop",
              "[Desktop Entry]\nType=Application\nName=Notes\nExec=/bin/true %F\nMimeType=text/plain;\n");
        write("data/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=notes.desktop;\n");
        write("config/mimeapps.list", "[Default Applications]\ntext/plain=notes.desktop;\n");
    }
    void write(const QString& relative, const QByteArray& contents) const {
        QFile file(dir.path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        file.write(contents);
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = privateWorldEnvironment(dir.path());
        environment.insert("TMPDIR", dir.path("tmp"));
        environment.insert("QT_MEDIA_BACKEND", "gstreamer");
        environment.remove("TARNWELL_VIDEO_TEST");
        environment.remove("TARNWELL_DIMENSIONS_FIXTURES");
        return environment;
    }
    QStringList entries(const QString& relative) const {
        return QDir(dir.path(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QJsonObject settings(const QString& suite) const {
        QFile file(dir.path("config/tarnwell/" + suite + ".json"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

struct Outcome {
    int status = -1;
    QStringList lines;
};

inline Outcome runTarnwell(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(TARNWELL_PATH, arguments);
    Outcome run;
    // The self-test's own waits give slow work up to a minute each on a busy machine.
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return run;
}

