#include "platform/SystemSettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace SystemSettings {

bool openPrivacySettings() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, {QStringLiteral("privacy")});
}

}  // namespace SystemSettings
