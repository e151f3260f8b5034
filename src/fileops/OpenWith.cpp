/*
 * Decides whether "Open with" applies to a selection and builds its menu. The candidates start as
 * the first file's applications and are narrowed by each further file's list, while the default is
 * followed separately. The two meet before the check for installed applications, and the sort then
 * puts a surviving default first. Applications are matched by path throughout, not by name.
 */
#include "fileops/OpenWith.h"

#include <QFileInfo>

#include <algorithm>

#include "explorer/SortOrder.h"
#include "platform/FileOperations.h"

bool canOpenWith(const QList<Entry>& entries) {
    if (entries.isEmpty()) return false;
    return std::all_of(entries.begin(), entries.end(), [](const Entry& entry) {
        if (!entry.directory) return true;
        return entry.package && QFileInfo(entry.name()).suffix().toLower() != QLatin1String("app");
    });
}

OpenWithChoices openWithChoices(const QList<QUrl>& files, const ApplicationLookup& lookup) {
    OpenWithChoices choices;
    if (files.isEmpty()) return choices;
    const auto holds = [](const QList<Workspace::Application>& list, const QByteArray& path) {
        return std::any_of(list.begin(), list.end(), [&](const Workspace::Application& app) { return app.path == path; });
    };

    QList<Workspace::Application> candidates = lookup.capable(files.first());
    // Stops asking once no candidate is left, since further files can only remove some.
    for (qsizetype i = 1; i < files.size() && !candidates.isEmpty(); ++i) {
        const QList<Workspace::Application> also = lookup.capable(files[i]);
        candidates.removeIf([&](const Workspace::Application& app) { return !holds(also, app.path); });
    }

    std::optional<Workspace::Application> shared = lookup.preferred(files.first());
    // One file without a default, or with a different one, ends the search: there is then no
    // shared default.
    for (qsizetype i = 1; i < files.size() && shared; ++i) {
        const std::optional<Workspace::Application> other = lookup.preferred(files[i]);
        if (!other || other->path != shared->path) shared.reset();
    }
    if (shared && shared->path.isEmpty()) shared.reset();
    // Appended before the installed check below, so that a default missing from the lists has to
    // pass it too.
    if (shared && !holds(candidates, shared->path)) candidates.append(*shared);

    const auto installed = lookup.installed ? lookup.installed : [](const QByteArray& path) { return itemExists(path); };
    candidates.removeIf([&](const Workspace::Application& app) { return !installed(app.path); });
    // If the check removed the default, it must be forgotten here; otherwise firstIsDefault would
    // be set for whichever application sorts first.
    if (shared && !holds(candidates, shared->path)) shared.reset();

    std::sort(candidates.begin(), candidates.end(), [&](const Workspace::Application& a, const Workspace::Application& b) {
        const bool aDefault = shared && a.path == shared->path, bDefault = shared && b.path == shared->path;
        if (aDefault != bDefault) return aDefault;
        if (a.name != b.name) {
            const int order = compareNames(a.name, b.name);
            // Different names may still compare as equal; the path then decides, which keeps the
            // order the same from one call to the next.
            if (order != 0) return order < 0;
        }
        return a.path < b.path;
    });
    choices.applications = candidates;
    choices.firstIsDefault = bool(shared);
    return choices;
}
