#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// Named notifications across the process. An observer lives as long as its owner: when the
// owner is destroyed Qt drops the connection, so a closed window never hears another post.
class Notifications : public QObject {
    Q_OBJECT
public:
    static Notifications& center();

    // Delivers synchronously on the posting thread when that is the main thread, else queued.
    void post(const QString& name, QObject* sender = nullptr, const QVariantMap& info = {});

    QMetaObject::Connection observe(const QString& name, QObject* owner,
                                    std::function<void(QObject* sender, const QVariantMap& info)> handler);
    // Like observe, but only for posts from `from`.
    QMetaObject::Connection observeFrom(const QString& name, QObject* from, QObject* owner,
                                        std::function<void(const QVariantMap& info)> handler);

    static void remove(QMetaObject::Connection& token);

Q_SIGNALS:
    void posted(const QString& name, QObject* sender, const QVariantMap& info);
};
