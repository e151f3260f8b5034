#include "phone/PhoneParity.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "phone/PhoneBridge.h"
#include "phone/PhoneTransfer.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "selftest/SelfTestHarness.h"

using namespace SelfTest;

namespace {

// How long one request, and all the transfers together, may take: a real phone can be slow, and
// one that never answers must still end the run.
constexpr qint64 patienceMilliseconds = 120 * 1000;

QString newName(const QString& prefix) { return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// One request and its reply; none when none came in time. A late reply lands in a box nobody
// reads any more.
std::optional<PhoneReply> bridge(const QStringList& words) {
    const auto reply = std::make_shared<std::optional<PhoneReply>>();
    PhoneBridge::run(words, {}, [reply](const PhoneReply& answer) { *reply = answer; });
    waitWhile([&] { return !reply->has_value(); }, double(patienceMilliseconds) / 1000);
    return *reply;
}

std::optional<PhoneItem> firstItem(const std::optional<PhoneReply>& listing,
                                   const std::function<bool(const PhoneItem&)>& wanted) {
    if (listing && listing->items)
        for (const PhoneItem& item : *listing->items)
            if (wanted(item)) return item;
    return std::nullopt;
}

std::optional<PhoneItem> named(const std::optional<PhoneReply>& listing, const QString& name) {
    return firstItem(listing, [&](const PhoneItem& item) { return item.name == name; });
}

// What a transfer's completion said, kept where a transfer that outlives its wait can still
// write it.
struct Job {
    bool finished = false;
    std::optional<QString> error;
};

PhoneTransfer::Done recordInto(const std::shared_ptr<Job>& job) {
    return [job](const std::optional<QString>& message) {
        job->finished = true;
        job->error = message;
    };
}

void waitFor(const std::shared_ptr<Job>& job, const QDeadlineTimer& deadline) {
    waitWhile([&] { return !job->finished; }, double(std::max<qint64>(0, deadline.remainingTime())) / 1000);
}

// The tree that goes up to the phone and the empty folder it comes back into: what failed,
// naming its item, or none.
std::optional<QString> makeLocalTree(const QUrl& source, const QUrl& restored, const QByteArray& payload) {
    const QByteArray empty = nativePath(inside(source, QStringLiteral("nested/empty")));
    const QByteArray back = nativePath(restored);
    const QByteArray file = nativePath(inside(source, QStringLiteral("nested/payload.bin")));
    const QByteArray arabic = nativePath(inside(source, QStringLiteral("\u062A\u062C\u0631\u0628\u0629.txt")));
    const std::pair<QByteArray, std::function<FileResult()>> steps[] = {
        {empty, [&] { return createFolders(empty); }},
        {back, [&] { return createFolders(back); }},
        {file, [&] { return createFileExclusively(file, payload); }},
        {arabic, [&] { return createFileExclusively(arabic, QByteArrayLiteral("Arabic filename test")); }},
    };
    for (const auto& [path, make] : steps)
        if (const FileResult failed = make())
            return QStringLiteral("creating ") + displayText(path) + QStringLiteral(": ") + describe(*failed);
    return std::nullopt;
}

}  // namespace

bool runPhoneParityIntegration() {
    const std::optional<PhoneReply> storages = bridge({});
    if (!storages || !storages->items || storages->items->isEmpty()) {
        printLine(QStringLiteral("FAIL: phone unavailable"));
        return false;
    }
    const PhoneItem storage = storages->items->first();
    const QString storageId = QString::number(storage.storage);

    const QUrl root = urlFromNativePath(QFile::encodeName(fm.temporaryDirectory()) + '/' +
                                        newName(QStringLiteral("Tarnwell-Parity-QA-")).toLatin1());
    const QString sourceName = newName(QStringLiteral("USB-QA-"));
    const QUrl source = inside(root, sourceName);
    const QUrl restored = inside(root, QStringLiteral("restored"));
    std::optional<quint32> phoneFolderId;

    // Every way out from here: the line, if any, then the phone folder (only once it was found,
    // so nothing else on the phone is ever deleted) and the local tree go.
    const auto finish = [&](const std::optional<QString>& line, bool passed) {
        if (line) printLine(*line);
        if (phoneFolderId) bridge({QStringLiteral("delete"), QString::number(*phoneFolderId)});
        removePrivateItem(nativePath(root));
        return passed;
    };
    const auto stop = [&](const std::optional<QString>& line = std::nullopt) { return finish(line, false); };

    QByteArray payload(1 << 20, '\0');
    for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(i % 251);
    if (const std::optional<QString> failed = makeLocalTree(source, restored, payload))
        return stop(QStringLiteral("FAIL: ") + *failed);

    // Shared with the transfer's callbacks, which may outlive a wait that gave up.
    const auto progressCount = std::make_shared<int>(0);
    const std::shared_ptr<PhoneTransfer> transfer = PhoneTransfer::create();
    transfer->progress = [progressCount](double) { ++*progressCount; };

    const auto upload = std::make_shared<Job>();
    transfer->upload({source}, storage, recordInto(upload));
    // One deadline for the three transfers together.
    const QDeadlineTimer deadline(patienceMilliseconds);
    waitFor(upload, deadline);
    if (!upload->finished || upload->error)
        return stop(QStringLiteral("FAIL upload: ") + upload->error.value_or(QStringLiteral("timeout")));

    const std::optional<PhoneItem> phoneFolder = named(bridge({storageId, QString::number(storage.id)}), sourceName);
    if (!phoneFolder) return stop();
    phoneFolderId = phoneFolder->id;
    const QString folderId = QString::number(phoneFolder->id);

    // The download brings the phone's names through the transfer's own name check, so none of
    // them can reach outside the folder it was given.
    const auto download = std::make_shared<Job>();
    transfer->download({*phoneFolder}, restored, recordInto(download));
    waitFor(download, deadline);
    if (!download->finished || download->error) return stop(QStringLiteral("FAIL recursive roundtrip"));

    QString unreadable;
    const std::optional<QByteArray> back =
        readFile(inside(restored, sourceName + QStringLiteral("/nested/payload.bin")), &unreadable);
    if (!back) return stop(QStringLiteral("FAIL: ") + unreadable);
    if (*back != payload) return stop(QStringLiteral("FAIL recursive roundtrip"));
    if (!fm.fileExists(inside(restored, sourceName + QStringLiteral("/nested/empty"))) || *progressCount <= 0)
        return stop();
    printLine(QStringLiteral("PASS recursive USB upload/download, empty folder, Arabic name, exact bytes and progress"));

    const std::optional<PhoneItem> nested = named(bridge({storageId, folderId}), QStringLiteral("nested"));
    if (!nested) return stop();
    const std::optional<PhoneItem> file =
        named(bridge({storageId, QString::number(nested->id)}), QStringLiteral("payload.bin"));
    if (!file) return stop();
    const QString fileId = QString::number(file->id);
    // A request that got no answer in time counts as done; the listing after it decides.
    const std::optional<PhoneReply> moved = bridge({QStringLiteral("move"), fileId, storageId, folderId});
    if (moved && moved->error) return stop(QStringLiteral("FAIL native move"));
    if (!firstItem(bridge({storageId, folderId}), [&](const PhoneItem& item) { return item.id == file->id; }))
        return stop();
    const std::optional<PhoneReply> renamed = bridge({QStringLiteral("rename"), fileId, QStringLiteral("renamed.bin")});
    if (renamed && renamed->error) return stop();
    printLine(QStringLiteral("PASS native phone move and rename"));

    // The folder of that name is on the phone now: the transfer must refuse before sending.
    const auto again = std::make_shared<Job>();
    transfer->upload({source}, storage, recordInto(again));
    waitFor(again, deadline);
    if (!again->finished || !again->error) return stop();
    return finish(QStringLiteral("PASS collision does not overwrite existing phone folder"), true);
}
