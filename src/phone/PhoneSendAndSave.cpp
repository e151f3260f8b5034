// "Send files…" and "Copy to Computer…": a chooser picks what goes or where it goes, and the
// transfer does the rest. What a chooser's answer needs is taken when the command starts.
#include "phone/AndroidBrowser.h"

#include <QFile>
#include <QLabel>

#include "phone/PhoneNames.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"

void AndroidBrowser::sendFiles() {
    if (busy) return;
    if (history.isEmpty()) {
        // Said, not locked: nothing is running.
        status->setText(QStringLiteral("Open the phone storage or a folder first."));
        updateChrome();
        return;
    }
    const PhoneItem target = history.last();
    if (!inWindow()) return;
    QPointer<AndroidBrowser> weak(this);
    const QStringList chosen = Dialogs::chooseFilesAndFolders(this, QString(), fm.homePath());
    if (!weak || chosen.isEmpty()) return;
    QList<QUrl> urls;
    for (const QString& path : chosen) urls.append(urlFromNativePath(QFile::encodeName(path)));
    if (clashesWithRows(urls, items)) {
        unlock(QStringLiteral("A file with that name already exists. Rename it before sending."));
        return;
    }
    upload(urls, target);
}

void AndroidBrowser::saveFiles() {
    const QList<PhoneItem> chosen = selectedItems();
    if (busy || chosen.isEmpty() || !inWindow()) return;
    QPointer<AndroidBrowser> weak(this);
    const QString folder =
        Dialogs::chooseFolder(this, PlatformNouns::copyToComputer, QStringLiteral("Copy here"), fm.homePath());
    if (!weak || folder.isEmpty()) return;
    download(chosen, urlFromNativePath(QFile::encodeName(folder)));
}
