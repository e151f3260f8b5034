// Open with: the applications that open every selected file, the shared default first, and
// "Other…" for any application; the choice is used once and changes no default.
#include "explorer/Explorer.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QMenu>

#include "fileops/OpenWith.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "platform/Workspace.h"

namespace {

QIcon applicationIcon(const Workspace::Application& application) {
    if (application.iconName.isEmpty()) return {};
    if (application.iconName.startsWith(QLatin1Char('/'))) return QIcon(application.iconName);
    return QIcon::fromTheme(application.iconName);
}

}  // namespace

QAction* Explorer::openWithMenu(const QList<Entry>& entries, QMenu* parent) {
    if (!canOpenWith(entries)) {
        auto* item = new QAction(QStringLiteral("Open with"), parent);
        item->setEnabled(false);
        return item;
    }
    const QList<QUrl> files = urlsOf(entries);
    const OpenWithChoices choices = openWithChoices(files);

    auto* submenu = new QMenu(QStringLiteral("Open with"), parent);
    submenu->setToolTipsVisible(true);
    for (qsizetype i = 0; i < choices.applications.size(); ++i) {
        const Workspace::Application& application = choices.applications[i];
        const bool isDefault = i == 0 && choices.firstIsDefault;
        QAction* item = submenu->addAction(application.name + (isDefault ? QStringLiteral(" (Default)") : QString()));
        item->setIcon(applicationIcon(application));
        item->setToolTip(displayText(application.path));
        connect(item, &QAction::triggered, this, [this, files, application] { openFiles(files, application); });
    }
    if (!choices.applications.isEmpty()) submenu->addSeparator();
    QAction* other = submenu->addAction(QStringLiteral("Other\u2026"));
    connect(other, &QAction::triggered, this, [this, files] { chooseOpenWithApplication(files); });
    return submenu->menuAction();
}

void Explorer::openFiles(const QList<QUrl>& files, const Workspace::Application& application) {
    if (const std::optional<Error> failed = Workspace::openWith(application, files))
        showError(QStringLiteral("Cannot open with this application"), failed->message);
}

void Explorer::chooseOpenWithApplication(const QList<QUrl>& files) {
    // Applications are the desktop's entries; the chosen one is used once, not remembered.
    const QString chosen = Dialogs::chooseFile(
        this, QStringLiteral("Choose an application"), QStringLiteral("Open"),
        QStringLiteral("Open the selected item(s) with this application. The default app will stay unchanged."),
        QStringLiteral("/usr/share/applications"), QStringLiteral("Applications (*.desktop)"));
    if (chosen.isEmpty()) return;
    const std::optional<Workspace::Application> application = Workspace::applicationAt(QFile::encodeName(chosen));
    if (!application) {
        showError(QStringLiteral("Cannot open with this application"),
                  QStringLiteral("\u201C%1\u201D is not an application that can be started.").arg(chosen));
        return;
    }
    openFiles(files, *application);
}
