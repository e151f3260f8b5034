#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "platform/Error.h"

// The desktop's applications as a file manager needs them: which application opens an item,
// launching it on items, and showing items in another file manager. Applications come from
// the installed desktop entries and the user's mimeapps.list through GIO; a launch always
// hands the items to the application as arguments (GIO spawns the program with an argument
// vector), never through a shell, and an item itself is never run.
namespace Workspace {

struct Application {
    QString id;         // the desktop entry's id ("org.gnome.TextEditor.desktop")
    QString name;       // the name the desktop shows
    QByteArray path;    // the desktop entry's file, links resolved: one application, one path
    QString iconName;   // a theme icon name or an absolute image path; "" for none
};

// The item's content type as GIO sees it ("text/plain", "inode/directory"); "" when unknown.
QString contentType(const QUrl& url);
QString contentType(const QString& path);  // text form; avoid for names read from the disk

// The application the user's settings associate with the item's content type; none when
// there is no such application or the item cannot be examined.
std::optional<Application> defaultApplication(const QUrl& url);
std::optional<Application> defaultApplication(const QString& path);  // text form, as above

// Every application that says it opens the item's content type (the user's choices, the
// recommended and the fallback ones), each once by its path; empty when the type is unknown.
QList<Application> applicationsFor(const QUrl& url);
// The same for a content type, and for the type a file of this name has (its name alone: no file
// is needed, and none is looked at).
QList<Application> applicationsForType(const QString& type);
QList<Application> applicationsForName(const QString& fileName);

// The application of a desktop entry file; none when it is no application.
std::optional<Application> applicationAt(const QByteArray& desktopEntryPath);

// Opens a local item in its default application. An executable, a script or a desktop entry
// is opened like any other document (by the application associated with its type), never
// launched. False when nothing could be started.
bool open(const QUrl& url);
// The same, saying why nothing was started: the item is gone (or is a link to nothing), no
// application is set for its type, or the application could not be started.
std::optional<Error> openItem(const QUrl& url);

// Starts the application (by its path, else its id) with the given local items in one launch;
// the items become arguments of the entry's command, never shell text. The error says why
// nothing could be started.
std::optional<Error> openWith(const Application& application, const QList<QUrl>& urls);

// How long the other file manager may take to say it showed the items.
inline constexpr int revealTimeoutMilliseconds = 3000;

// Asks the file manager that owns org.freedesktop.FileManager1 on the session bus to show the
// items, and runs `fallback` (on the main thread, at most once) when that cannot be done: no
// session bus, no other owner of the name, or the owner answers with an error or not within
// the timeout. The call does not wait: a success is known only once the answer arrives.
void reveal(const QList<QUrl>& urls, std::function<void()> fallback,
            const QDBusConnection& bus = QDBusConnection::sessionBus(),
            int timeoutMilliseconds = revealTimeoutMilliseconds);

}  // namespace Workspace
