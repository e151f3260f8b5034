#pragma once

// The environment of a Tarnwell started as a child by a test: its home, settings, data, caches
// and runtime folder below `root` (folders "home", "config", "data", "cache" and "runtime" that
// the test makes), headless, so the child never reads or writes the user's own.

#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment privateWorldEnvironment(const QString& root) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", root + "/home");
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    environment.insert("XDG_DATA_HOME", root + "/data");
    environment.insert("XDG_CACHE_HOME", root + "/cache");
    environment.insert("XDG_RUNTIME_DIR", root + "/runtime");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}
