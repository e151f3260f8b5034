#pragma once

// A private home for one test that gives the process its previous home back afterwards, so
// tests run one after the other in one process (the whole binary at once) see the folders the
// process started with.

#include <QByteArray>
#include <QList>
#include <QPair>

#include "common/TestDir.h"

class ScopedHome {
public:
    ScopedHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            saved.append({name, qgetenv(name)});
        usePrivateHome();
    }
    ~ScopedHome() {
        for (const auto& [name, value] : saved) qputenv(name, value);
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    QList<QPair<const char*, QByteArray>> saved;
};
