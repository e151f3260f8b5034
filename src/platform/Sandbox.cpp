#include "platform/Sandbox.h"

#include <QFileInfo>

namespace Sandbox {

namespace {

QString& root() {
    static QString folder;
    return folder;
}

}  // namespace

bool choosingGrantsFolderAccess() {
    // Flatpak puts this file at the root of every sandbox it runs.
    if (!QFileInfo::exists(root() + QStringLiteral("/.flatpak-info"))) return false;
    // The document portal's files appear in the sandbox under the runtime folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/doc")).isDir();
}

void setRootForTesting(const QString& folder) { root() = folder; }

}  // namespace Sandbox
