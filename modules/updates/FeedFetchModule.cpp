// The module "updates": the reading of the update feed (platform/Updater.h), on Qt's network
// library, which no start needs.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <type_traits>

#include "platform/Updater.h"

// Starts a GET and returns the running reply at once; the outcome comes later through done, as a
// body with an empty error or an empty body with the error's text.
extern "C" Q_DECL_EXPORT QObject* tarnwellFetchUpdateFeed(
    const QUrl& feed, int transferTimeout, qint64 sizeLimit, QObject* parent,
    std::function<void(const QByteArray& body, const QString& error)> done) {
    auto* network = parent->findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
    if (!network) network = new QNetworkAccessManager(parent);
    QNetworkRequest request(feed);
    // An https feed never continues over plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(transferTimeout);
    QNetworkReply* reply = network->get(request);
    reply->setParent(parent);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, sizeLimit](qint64 received, qint64) {
        // abort() itself brings on finished, so done then gets an error.
        if (received > sizeLimit) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, sizeLimit, done = std::move(done)] {
        // Deferred, because the reply is still emitting this signal and is read below.
        reply->deleteLater();
        // One byte past the limit is read so that done can tell: with a limit of 1000, 1001 bytes
        // mean too long.
        if (reply->error() != QNetworkReply::NoError) done({}, reply->errorString());
        else done(reply->read(sizeLimit + 1), QString());
    });
    return reply;
}

static_assert(std::is_same_v<decltype(&tarnwellFetchUpdateFeed), FetchUpdateFeed>);
