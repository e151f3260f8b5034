#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// Where a file list stood: its scroll position, in the view mode it was shown in.
struct ListPosition {
    int viewMode = 6;
    QPoint offset;
};

// One tab of a window: where it is, where it has been and what its search box holds.
struct TabState {
    QUuid id = QUuid::createUuid();  // fixed at creation; copies share it
    QUrl url;
    QList<QUrl> history;
    int index = 0;
    QString query;
    // Where the list stood on each history entry (by index) when the tab last left it, so back
    // and forward return there; a folder opened anew shows its top.
    QHash<int, ListPosition> positions;
    // The folder last listed at `url`, by device and inode (zero before the first listing): when
    // its path names nothing any more, the folder is looked for again by these.
    quint64 device = 0;
    quint64 inode = 0;

    // The position kept for the entry shown; none when the tab has not left it yet.
    std::optional<ListPosition> keptPosition() const {
        if (!positions.contains(index)) return std::nullopt;
        return positions.value(index);
    }

    TabState(const QUrl& url, const QList<QUrl>& history, int index, const QString& query = {})
        : url(url), history(history), index(index), query(query) {}
    // A new tab on one folder.
    explicit TabState(const QUrl& url) : TabState(url, {url}, 0) {}
};
