#pragma once

#include <QList>
#include <QMap>
#include <QUrl>

#include <functional>

#include "settings/DefaultBrowserSettings.h"

namespace settingstest {

using Preference = DefaultBrowserSettings::Preference;

inline const QUrl tarnURL = QUrl::fromLocalFile("/apps/local.merrit.tarnwell.desktop");
inline const QUrl filerURL = QUrl::fromLocalFile("/apps/filer.desktop");
inline const QUrl otherURL = QUrl::fromLocalFile("/apps/other.desktop");
inline const QString tarnID = QStringLiteral("local.merrit.tarnwell.desktop");
inline const QString filerID = QStringLiteral("filer.desktop");
inline const QString otherID = QStringLiteral("other.desktop");

inline Error systemError(int code, const QString& text) {
    return Error::make(QStringLiteral("g-io-error-quark"), code, text);
}

// A desktop held in memory: which application opens folders, the file-viewer preference, the
// installed applications, and what the desktop does when asked to change the folder
// application (by default: it does so, and answers on a later turn).
struct FakeDesktop {
    std::optional<QUrl> folderApplication = filerURL;
    Preference fileViewer;
    QMap<QUrl, QString> installed = {{tarnURL, tarnID}, {filerURL, filerID}, {otherURL, otherID}};
    // The names the desktop shows; "other" has none.
    QMap<QUrl, QString> names = {{tarnURL, QStringLiteral("Tarnwell")}, {filerURL, QStringLiteral("Filer")}};
    // Each write answers the next of these (true once they run out).
    QList<bool> writeAnswers;
    // Replaces what a write stores (a store that keeps something else than it was given).
    std::function<Preference(const Preference&)> storedForm;
    std::function<void(const QUrl&, std::function<void(std::optional<Error>)>)> onSet;
    QList<Preference> writes;
    QList<QUrl> sets;
    // Completions of the desktop held back by a test, to answer later.
    QList<std::function<void()>> held;

    DefaultBrowserSettings::Environment environment() {
        DefaultBrowserSettings::Environment made;
        made.readFolderApplication = [this] { return folderApplication; };
        made.applicationIdentifier = [this](const QUrl& url) -> std::optional<QString> {
            if (!installed.contains(url)) return std::nullopt;
            const QString id = installed.value(url);
            return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        };
        made.readFileViewer = [this] { return fileViewer; };
        made.writeFileViewer = [this](const Preference& value) {
            writes.append(value);
            const bool accepted = writeAnswers.isEmpty() || writeAnswers.takeFirst();
            if (accepted) fileViewer = storedForm ? storedForm(value) : value;
            return accepted;
        };
        made.setFolderApplication = [this](const QUrl& url, std::function<void(std::optional<Error>)> done) {
            sets.append(url);
            if (onSet) return onSet(url, std::move(done));
            folderApplication = url;
            done(std::nullopt);
        };
        made.applicationExists = [this](const QUrl& url) { return installed.contains(url); };
        made.applicationName = [this](const QUrl& url) -> std::optional<QString> {
            if (!names.contains(url)) return std::nullopt;
            return names.value(url);
        };
        return made;
    }
};

}  // namespace settingstest
