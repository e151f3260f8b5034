#include "app/AppDelegate.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSessionManager>
#include <QTimer>

#include "app/AppUpdates.h"
#include "app/KeyRouter.h"
#include "explorer/Explorer.h"
#include "phone/PhoneWorkFolders.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FirstFrame.h"
#include "settings/DefaultBrowserSettings.h"

namespace {

QPointer<AppDelegate> installedDelegate;

}  // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    if (qApp) qApp->removeEventFilter(this);
    const QList<Explorer*> remaining = windows;
    windows.clear();
    qDeleteAll(remaining);
    qDeleteAll(menus);
}

AppDelegate* AppDelegate::shared() { return installedDelegate.data(); }

QIcon AppDelegate::applicationIcon() { return QIcon(QStringLiteral(":/icons/local.merrit.tarnwell.svg")); }

void AppDelegate::install() {
    installedDelegate = this;
    // Qt would end the process on its own when the last window closes; that decision is ours.
    QApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(this);
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!DefaultBrowserSettings::shared().isChanging && !anyWindowBusy()) return;
        // The refusal speaks only when the session manager lets us show something.
        if (manager.allowsInteraction()) {
            applicationShouldTerminate();
            manager.release();
        }
        manager.cancel();
    });
#endif
}

void AppDelegate::installModalShortcuts() { modalKeyMonitor = KeyRouter::install(); }

void AppDelegate::applicationDidFinishLaunching() {
    // Drawing the icon at every size the window manager takes costs the first window a few
    // milliseconds; it can arrive just after the window.
    FirstFrame::after([] { QApplication::setWindowIcon(applicationIcon()); });
    makeMenu();
    installModalShortcuts();
    didFinishLaunching = true;
    FirstFrame::after([] { AppUpdates::shared().start(); });
    Dispatch::onMainFor(this, [this] {
        drainExternalRequests();
        if (windows.isEmpty()) newWindow();
        if (!windows.isEmpty()) {
            Explorer* front = windows.last();
            front->raise();
            front->activateWindow();
        }
    });
}

Explorer* AppDelegate::newWindow() {
    auto* window = new Explorer(std::nullopt);
    adopt(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

bool AppDelegate::anyWindowBusy() const {
    for (const Explorer* window : windows)
        if (window->busy()) return true;
    return false;
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const {
    return !DefaultBrowserSettings::shared().isChanging && !anyWindowBusy();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    if (DefaultBrowserSettings::shared().isChanging) {
        DefaultBrowserSettings::shared().presentSettingsWindow();
        Dialogs::beep();
        return TerminateReply::cancel;
    }
    if (anyWindowBusy()) {
        std::vector<BusyWork> running;
        for (const Explorer* window : windows) running.insert(running.end(), window->busyWork.begin(), window->busyWork.end());
        const BusyRefusal refusal = quitRefusal(running);
        Dialogs::alert(nullptr, refusal.title, refusal.text);
        return TerminateReply::cancel;
    }
    return TerminateReply::now;
}

bool AppDelegate::terminate() {
    if (terminating) return true;
    if (applicationShouldTerminate() == TerminateReply::cancel) return false;
    terminating = true;
    Q_EMIT willTerminate();
    // Copies of phone files made for this program's players and previews have no reader left.
    PhoneMediaCopies::removeUnshared();
    // exit() ends the loop without asking the windows again: the check above already did.
    QCoreApplication::exit(0);
    return true;
}

void AppDelegate::adopt(Explorer* window) {
    windows.append(window);
    showMenuBar(window);
    QPointer<Explorer> weak(window);
    connect(window, &Explorer::windowClosing, this, [this, weak] {
        if (weak) windowClosed(weak.data());
    });
}

void AppDelegate::windowClosed(Explorer* window) {
    const bool wasListed = windows.removeAll(window) > 0;
    if (!wasListed) return;
    window->deleteLater();
    if (!windows.isEmpty() || terminating) return;
    // Decided after the close has finished, as the desktop sees the window gone by then.
    Dispatch::onMainFor(this, [this] {
        if (windows.isEmpty() && applicationShouldTerminateAfterLastWindowClosed()) terminate();
    });
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // QCoreApplication::quit() arrives as a Quit event; Qt would close every window on it,
    // and a busy window would refuse with its own message instead of ours.
    if (event->type() == QEvent::Quit && watched == qApp && !terminating) {
        terminate();
        return true;
    }
    return false;
}
