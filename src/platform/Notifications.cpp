/*
 * Observers all connect to one signal, and each connection's lambda drops the posts whose name, or
 * for observeFrom() whose sender, is not its own.
 */
#include "platform/Notifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

Notifications& Notifications::center() {
    static Notifications instance;
    return instance;
}

void Notifications::post(const QString& name, QObject* sender, const QVariantMap& info) {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no main thread to compare with, so the post goes out
    // directly.
    if (!app || QThread::currentThread() == app->thread()) {
        Q_EMIT posted(name, sender, info);
        return;
    }
    // The sender may be destroyed before the queued call runs; observers then get a null sender
    // instead of a dangling pointer.
    QPointer<QObject> weakSender(sender);
    QMetaObject::invokeMethod(
        this, [this, name, weakSender, info] { Q_EMIT posted(name, weakSender.data(), info); },
        Qt::QueuedConnection);
}

QMetaObject::Connection Notifications::observe(
    const QString& name, QObject* owner, std::function<void(QObject*, const QVariantMap&)> handler) {
    // As the connection's context, owner also decides the thread its handler runs in.
    return connect(this, &Notifications::posted, owner,
                   [name, handler = std::move(handler)](const QString& posted, QObject* sender,
                                                        const QVariantMap& info) {
                       if (posted == name) handler(sender, info);
                   });
}

QMetaObject::Connection Notifications::observeFrom(const QString& name, QObject* from, QObject* owner,
                                                   std::function<void(const QVariantMap&)> handler) {
    QPointer<QObject> source(from);
    return connect(this, &Notifications::posted, owner,
                   [name, source, handler = std::move(handler)](const QString& posted, QObject* sender,
                                                                const QVariantMap& info) {
                       // A destroyed source reads as null, as does a post without a sender; unless
                       // source is tested first, the two would match.
                       if (posted == name && source && sender == source.data()) handler(info);
                   });
}

void Notifications::remove(QMetaObject::Connection& token) {
    QObject::disconnect(token);
    // An emptied token may be passed here again: disconnecting it does nothing.
    token = {};
}
