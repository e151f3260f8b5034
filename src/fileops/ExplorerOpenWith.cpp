// Open with: the applications that open every selected file, the shared default first, and
// "Other…" for any application; the choice is used once and changes no default.
#include "explorer/Explorer.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPointer>

#include "fileops/OpenWith.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/NativePath.h"
#include "platform/Workspace.h"

namespace {

// An icon name that starts with a slash is loaded as an image file, any other is looked up in the
// icon theme. An empty name gives a null icon, so the entry shows its text alone.
QIcon applicationIcon(const Workspace::Application& application) {
    if (application.iconName.isEmpty()) return {};
    if (application.iconName.startsWith(QLatin1Char('/'))) return QIcon(application.iconName);
    return QIcon::fromTheme(application.iconName);
}

}  // namespace

// Returns before the applications are known: the submenu starts with a disabled placeholder, a
// separator and “Other…”, and the pool's answer fills it in later on the main thread. Entries that
// cannot be opened this way get a plain disabled item instead of a submenu.
QAction* Explorer::openWithMenu(const QList<Entry>& entries, QMenu* parent) {
    if (!canOpenWith(entries)) {
        auto* item = new QAction(QStringLiteral("Open with"), parent);
        item->setEnabled(false);
        return item;
    }
    const QList<QUrl> files = urlsOf(entries);
    auto* submenu = new QMenu(QStringLiteral("Open with"), parent);
    submenu->setToolTipsVisible(true);
    // Which applications open a file depends on its type, which the desktop tells by reading the
    // file: looked up in the background, as its volume may not answer, and said meanwhile.
    QAction* looking = submenu->addAction(QStringLiteral("Looking for applications\u2026"));
    looking->setEnabled(false);
    QAction* gap = submenu->addSeparator();
    QAction* other = submenu->addAction(QStringLiteral("Other\u2026"));
    connect(other, &QAction::triggered, this, [this, files] { chooseOpenWithApplication(files); });
    // The menu or the window may be gone before the lookup ends, so the closures hold guarded
    // pointers, which turn null when their object is destroyed, and test them on the main thread
    // before use.
    QPointer<Explorer> weak(this);
    QPointer<QMenu> weakMenu(submenu);
    QPointer<QAction> weakLooking(looking), weakGap(gap);
    Dispatch::onItemPool([weak, weakMenu, weakLooking, weakGap, files] {
        const OpenWithChoices choices = openWithChoices(files);
        Dispatch::onMain([weak, weakMenu, weakLooking, weakGap, files, choices] {
            if (!weak || !weakMenu || !weakLooking || !weakGap) return;
            for (qsizetype i = 0; i < choices.applications.size(); ++i) {
                const Workspace::Application& application = choices.applications[i];
                // The mark needs both conditions: with firstIsDefault false, even the first
                // application is listed without it.
                const bool isDefault = i == 0 && choices.firstIsDefault;
                auto* item = new QAction(application.name + (isDefault ? QStringLiteral(" (Default)") : QString()), weakMenu);
                item->setIcon(applicationIcon(application));
                item->setToolTip(displayText(application.path));
                Explorer* window = weak;
                // The window is the connection's context, so the raw pointer is not used after the
                // window is destroyed. Files and application are captured by value because choices
                // does not outlive this closure.
                connect(item, &QAction::triggered, window, [window, files, application] { window->openFiles(files, application); });
                // Inserting before the placeholder keeps the order of the choices: A, then B,
                // gives A, B, placeholder, separator, “Other…”.
                weakMenu->insertAction(weakLooking, item);
            }
            // Deleted only after the loop, which needs it as the insertion point; deleting an
            // action also takes it out of its menu.
            delete weakLooking.data();
            // With no applications the separator would have nothing above it; “Other…” stays.
            if (choices.applications.isEmpty()) delete weakGap.data();
        });
    });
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
    // An empty path ends the command without an alert.
    if (chosen.isEmpty()) return;
    const std::optional<Workspace::Application> application = Workspace::applicationAt(QFile::encodeName(chosen));
    if (!application) {
        showError(QStringLiteral("Cannot open with this application"),
                  QStringLiteral("\u201C%1\u201D is not an application that can be started.").arg(chosen));
        return;
    }
    openFiles(files, *application);
}
