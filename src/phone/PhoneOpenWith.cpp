// Open with for a phone file: the applications that open a file of its name, as the desktop
// tells them by the name, and "Other…" for any application. The chosen application opens a
// local copy of the phone file.
#include "phone/AndroidBrowser.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include "phone/PhoneWorkFolders.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "platform/Workspace.h"

QAction* AndroidBrowser::phoneOpenWithMenu(QMenu* parent) {
    auto* submenu = new QMenu(QStringLiteral("Open with"), parent);
    const QList<PhoneItem> chosen = selectedItems();
    const bool oneFile = chosen.size() == 1 && !chosen.first().folder;
    if (oneFile) {
        QPointer<AndroidBrowser> weak(this);
        for (const Workspace::Application& application : Workspace::applicationsForName(chosen.first().name)) {
            // The desktop's name of the application: its entry's file name is an id, not a name.
            QAction* item = submenu->addAction(application.name);
            item->setData(urlFromNativePath(application.path));
            connect(item, &QAction::triggered, this, [weak, item] {
                if (weak) weak->selectedOpenWith(item);
            });
        }
        QAction* other = submenu->addAction(QStringLiteral("Other\u2026"));
        connect(other, &QAction::triggered, this, [weak] {
            if (weak) weak->chooseOpenWith();
        });
    }
    QAction* item = submenu->menuAction();
    item->setEnabled(oneFile && !busy);
    return item;
}

void AndroidBrowser::selectedOpenWith(const QAction* item) {
    if (!item) return;
    const QUrl application = item->data().toUrl();
    const QList<PhoneItem> chosen = selectedItems();
    if (!application.isLocalFile() || chosen.isEmpty()) return;
    openWith(chosen.first(), application);
}

void AndroidBrowser::chooseOpenWith() {
    const QList<PhoneItem> chosen = selectedItems();
    if (chosen.size() != 1 || chosen.first().folder || !inWindow()) return;
    const PhoneItem item = chosen.first();
    QPointer<AndroidBrowser> weak(this);
    // The desktop's applications are its entry files; the choice is used once.
    const QString application = Dialogs::chooseFile(this, QStringLiteral("Open with"), QStringLiteral("Open with"),
                                                    QString(), QStringLiteral("/usr/share/applications"),
                                                    QStringLiteral("Applications (*.desktop)"));
    if (!weak || application.isEmpty()) return;
    openWith(item, urlFromNativePath(QFile::encodeName(application)));
}

void AndroidBrowser::openWith(const PhoneItem& item, const QUrl& application) {
    QPointer<AndroidBrowser> weak(this);
    prepareMedia(Entry(item), [weak, application](std::optional<QUrl> copy) {
        if (!weak || !copy) return;
        const std::optional<Workspace::Application> chosen = Workspace::applicationAt(nativePath(application));
        if (!chosen) {
            weak->unlock(QStringLiteral("\u201C%1\u201D is not an application that can be started.")
                             .arg(displayText(nativeName(application))));
            return;
        }
        // The other program may read the copy long after this one has quit.
        PhoneMediaCopies::noteHandedOut(*copy);
        if (const std::optional<Error> failed = Workspace::openWith(*chosen, {*copy})) weak->unlock(failed->message);
    });
}
