/*
 * Looks gnome-control-center up on the PATH anew at each call, so the answer follows an install or
 * removal while this program runs.
 */
#include "platform/SystemSettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace SystemSettings {

namespace {

QString settingsProgram() { return QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")); }

}  // namespace

bool openPrivacySettings() {
    const QString program = settingsProgram();
    if (program.isEmpty()) return false;
    // Detached, so it outlives this program; true means the process started, not that the page
    // appeared.
    return QProcess::startDetached(program, {QStringLiteral("privacy")});
}

QString privacySettingsMissingReason() {
    return settingsProgram().isEmpty() ? QStringLiteral("No settings application with privacy settings is installed.")
                                       : QString();
}

}  // namespace SystemSettings
