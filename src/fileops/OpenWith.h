#pragma once

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

#include "explorer/Entry.h"
#include "platform/Workspace.h"

// Whether "Open with" applies to these entries: at least one, and every one a file. A package
// counts as a file (a document bundle) unless it is an application (".app" in any case).
bool canOpenWith(const QList<Entry>& entries);

// The applications "Open with" offers for a set of files, in menu order.
struct OpenWithChoices {
    QList<Workspace::Application> applications;  // the shared default first, then by name, then by path
    bool firstIsDefault = false;                 // the first one is every file's default application
};

// How the choices are looked up; the desktop's answers unless a test stands in its own.
struct ApplicationLookup {
    std::function<QList<Workspace::Application>(const QUrl&)> capable = Workspace::applicationsFor;
    std::function<std::optional<Workspace::Application>(const QUrl&)> preferred =
        [](const QUrl& url) { return Workspace::defaultApplication(url); };
    std::function<bool(const QByteArray& path)> installed;  // none: something exists at the path
};

// The applications that can open every one of `files` (one application per entry file, links
// resolved), plus their shared default application even when one file's list lacks it, less any
// whose entry file is gone. A shared default exists when every file has the same default.
OpenWithChoices openWithChoices(const QList<QUrl>& files, const ApplicationLookup& lookup = {});
