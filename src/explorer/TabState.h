#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

// One tab of a window: where it is, where it has been and what its search box holds.
struct TabState {
    QUuid id = QUuid::createUuid();  // fixed at creation; copies share it
    QUrl url;
    QList<QUrl> history;
    int index = 0;
    QString query;

    TabState(const QUrl& url, const QList<QUrl>& history, int index, const QString& query = {})
        : url(url), history(history), index(index), query(query) {}
    // A new tab on one folder.
    explicit TabState(const QUrl& url) : TabState(url, {url}, 0) {}
};
