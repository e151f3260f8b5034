#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QUrl>

#include <memory>

#include "app/AppDelegate.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"

// The application as a launch makes it, for tests of what stands around a window: a private
// home, scripted dialogs, the delegate with its menus, and one window showing `folder`.
// closeShell() takes it down with every window it made; a fixture calls it before its own
// folders go.
struct AppShell {
    std::unique_ptr<AppDelegate> delegate;
    Explorer* window = nullptr;

    void openShell(const QUrl& folder) {
        usePrivateHome();
        Defaults::resetForTesting();
        Dialogs::startScript();
        delegate = std::make_unique<AppDelegate>();
        delegate->install();
        delegate->makeMenu();
        window = delegate->newWindow();
        window->navigate(folder, true);
    }
    void closeShell() {
        if (!delegate) return;
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Dialogs::stopScript();
    }
    ~AppShell() { closeShell(); }
};
