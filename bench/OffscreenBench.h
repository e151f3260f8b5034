#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

// Before the QApplication: windows on the offscreen platform, with settings of their own. The
// windows read and write defaults; these stay away from the user's own.
inline void useOffscreenWindowsWithPrivateSettings() {
    static QTemporaryDir settings;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
}

// The folder of a folder benchmark, made in the first argument (else the temporary folder) and
// removed at the end, and how many items to make in it (the second argument, else 100,000).
struct BenchFolder {
    std::unique_ptr<QTemporaryDir> scratch;
    int count = 100000;
    QString path() const { return scratch->path(); }
};

inline BenchFolder benchFolder(int argc, char** argv) {
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    return {std::make_unique<QTemporaryDir>(base + QStringLiteral("/tarnwell-bench-XXXXXX")),
            argc > 2 ? std::atoi(argv[2]) : 100000};
}
