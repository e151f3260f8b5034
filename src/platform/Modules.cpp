/*
 * Finds, loads and remembers shared libraries by name, then looks up symbols in them; one table
 * behind a mutex serves all threads.
 */
#include "platform/Modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <memory>
#include <mutex>

#ifndef TARNWELL_MODULE_DIR
#define TARNWELL_MODULE_DIR "../lib/tarnwell"
#endif

namespace Modules {

namespace {

struct Loaded {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<QLibrary>> modules;  // a null library: tried and missing
};

Loaded& loaded() {
    // Never deleted, so the table outlasts static destructors that may still call in.
    static Loaded* const shared = new Loaded;
    return *shared;
}

QString locate(const QString& file) {
    const QString folder = QCoreApplication::applicationDirPath();
    const QString beside = folder + QLatin1Char('/') + file;
    if (QFileInfo::exists(beside)) return beside;
    // From /usr/bin the default folder gives /usr/lib/tarnwell/.
    return QDir::cleanPath(folder + QStringLiteral("/" TARNWELL_MODULE_DIR "/") + file);
}

}  // namespace

void* resolve(const char* name, const char* symbol) {
    const QString key = QString::fromLatin1(name);
    std::shared_ptr<QLibrary> library;
    {
        // Held through the load, so threads asking at once for a new module load it once.
        std::lock_guard lock(loaded().mutex);
        auto found = loaded().modules.find(key);
        if (found == loaded().modules.end()) {
            auto made = std::make_shared<QLibrary>(locate(QStringLiteral("libtarnwell-") + key + QStringLiteral(".so")));
            // A failure is kept as null, so later calls don't try the disk again.
            if (!made->load()) made.reset();
            found = loaded().modules.insert(key, made);
        }
        library = *found;
    }
    return library ? reinterpret_cast<void*>(library->resolve(symbol)) : nullptr;
}

}  // namespace Modules
