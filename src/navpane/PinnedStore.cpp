#include "navpane/PinnedStore.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <climits>

#include "navpane/PinResolution.h"
#include "platform/Defaults.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/HomeFolders.h"
#include "platform/NativePath.h"
#include "platform/Notifications.h"

namespace {

bool isPhone(const QUrl& url) { return url.scheme() == QLatin1String("android"); }

// Resolves the longest prefix that exists and appends the rest as it stands. Nothing longer
// than PATH_MAX can exist, so only shorter prefixes are tried, each cut made once.
QByteArray resolvedNative(const QByteArray& standardized) {
    if (standardized.size() < PATH_MAX)
        if (auto whole = resolvedNativePath(standardized)) return *whole;
    qsizetype cut = standardized.lastIndexOf('/', std::min<qsizetype>(standardized.size(), PATH_MAX) - 1);
    while (cut >= 0) {
        if (const std::optional<QByteArray> base = resolvedNativePath(cut == 0 ? QByteArray("/") : standardized.left(cut))) {
            const QByteArray rest = standardized.mid(cut + 1);
            return base->endsWith('/') ? *base + rest : *base + '/' + rest;
        }
        if (cut == 0) break;
        cut = standardized.lastIndexOf('/', cut - 1);
    }
    return standardized;
}

// The stored list holds text: a local path whose bytes are not UTF-8 cannot be written into it
// without pointing somewhere else when read back.
bool storable(const QByteArray& path) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(path);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QString storedText(const QUrl& pin) {
    return isPhone(pin) ? pin.toString(QUrl::FullyEncoded) : displayText(nativePath(pin));
}

}  // namespace

PinnedStore::PinnedStore(Defaults& defaults) : defaults(defaults) {
    // Any stored value, even one of the wrong type, counts as present: the seed happens once,
    // and never over a list another instance has just seeded and changed. Only a first start
    // needs the lock to find that out; the file it read under the lock is the one parsed.
    const bool read = !defaults.contains(QString::fromLatin1(defaultsKey)) && defaults.exclusively([&] {
        if (!defaults.contains(QString::fromLatin1(defaultsKey))) {
            QStringList seed;
            for (const HomeFolder& folder : standardHomeFolders()) seed.append(displayText(nativePath(folder.url)));
            defaults.setStringList(QString::fromLatin1(defaultsKey), seed);
        }
        readStoredList();
    });
    if (!read) reload();
}

QUrl PinnedStore::canonical(const QUrl& url) {
    if (!url.isLocalFile()) return url;
    // A pin is an absolute path: whatever the URL holds is read from the root.
    return urlFromNativePath(resolvedNative(standardizedNativePath('/' + nativePath(url))));
}

bool PinnedStore::accepted(const QUrl& url) { return url.isLocalFile() || isPhone(url); }

PinnedStore::Key PinnedStore::keyOfPin(const QUrl& pin) {
    if (isPhone(pin)) return {true, pin.path(QUrl::FullyDecoded).toUtf8()};
    return {false, nativePath(pin)};
}

PinnedStore::Key PinnedStore::keyOf(const QUrl& url) {
    if (isPhone(url)) return keyOfPin(url);
    return keyOfPin(canonical(url));
}

int PinnedStore::indexOf(const Key& key) const {
    for (int i = 0; i < pinned.size(); ++i)
        if (keyOfPin(pinned[i]) == key) return i;
    return -1;
}

void PinnedStore::reload() {
    defaults.reload();
    readStoredList();
}

void PinnedStore::readStoredList() {
    const QStringList stored = defaults.stringList(QString::fromLatin1(defaultsKey)).value_or(QStringList());
    QList<QUrl> kept;
    QSet<QString> seenPhone;
    QSet<QByteArray> seenLocal;
    for (const QString& text : stored) {
        if (text.startsWith(QLatin1String("android://"))) {
            const QUrl url(text, QUrl::StrictMode);
            if (!url.isValid() || seenPhone.contains(text)) continue;
            seenPhone.insert(text);
            kept.append(url);
        } else if (text.startsWith('/') && !text.contains(QChar(0))) {
            // Links are resolved off the main thread; until then the pin stands as stored.
            const QUrl stored = urlFromNativePath(standardizedNativePath(text.toUtf8()));
            const std::optional<PinResolution::Facts> facts = PinResolution::known(stored);
            const QUrl url = facts ? facts->resolved : stored;
            const QByteArray path = nativePath(url);
            if (seenLocal.contains(path)) continue;
            seenLocal.insert(path);
            kept.append(url);
        }
    }
    pinned = kept;
}

bool PinnedStore::contains(const QUrl& url) const {
    if (!accepted(url)) return false;
    return indexOf(keyOf(url)) >= 0;
}

bool PinnedStore::holds(const QUrl& pin) const { return accepted(pin) && indexOf(keyOfPin(pin)) >= 0; }

bool PinnedStore::pin(const QUrl& url) {
    if (!accepted(url)) return false;
    QUrl pin = url;
    if (!isPhone(url)) {
        pin = canonical(url);
        const std::optional<FileFacts> facts = fm.facts(pin);
        if (!facts || !facts->directory || nativePath(pin).contains('\0') || !storable(nativePath(pin))) return false;
    }
    return changeStoredList([&] {
        if (indexOf(keyOfPin(pin)) >= 0) return false;
        pinned.append(pin);
        return true;
    });
}

bool PinnedStore::unpin(const QUrl& url) {
    if (!accepted(url)) return false;
    const Key key = keyOf(url);
    return changeStoredList([&] { return pinned.removeIf([&](const QUrl& pin) { return keyOfPin(pin) == key; }) > 0; });
}

bool PinnedStore::move(const QUrl& url, int slot) {
    if (!accepted(url)) return false;
    const Key key = keyOf(url);
    return changeStoredList([&] {
        if (slot < 0 || slot > pinned.size()) return false;
        const int source = indexOf(key);
        if (source < 0) return false;
        const int target = slot > source ? slot - 1 : slot;
        if (target == source) return false;
        pinned.move(source, target);
        return true;
    });
}

bool PinnedStore::replace(const QUrl& oldURL, const QUrl& newURL) {
    Moves moves;
    moves.add(oldURL, newURL);
    return replace(moves);
}

QByteArray PinnedStore::Moves::resolvedFolder(const QByteArray& folder) {
    auto known = folders.constFind(folder);
    if (known == folders.cend()) known = folders.insert(folder, resolvedNative(folder));
    return *known;
}

void PinnedStore::Moves::add(const QUrl& from, const QUrl& to) {
    if (!from.isLocalFile() || !to.isLocalFile()) return;
    // An item that has moved is no longer at its old path, and its new one is not a link that
    // could be resolved further: each is its folder's canonical path and its name. The items of
    // one command share a few folders.
    const auto canonicalPath = [this](const QUrl& url) {
        const QByteArray path = standardizedNativePath('/' + nativePath(url));
        const QByteArray name = lastComponent(path);
        if (name.isEmpty() || path == "/") return resolvedNative(path);
        const QByteArray folder = resolvedFolder(parentPath(path));
        return folder.endsWith('/') ? folder + name : folder + '/' + name;
    };
    const QByteArray before = canonicalPath(from);
    const QByteArray after = canonicalPath(to);
    if (before == after || !storable(after)) return;
    if (!firstMoveFrom.contains(before)) firstMoveFrom.insert(before, moved.size());
    moved.append({before, after});
}

bool PinnedStore::replace(const Moves& moves) {
    if (moves.isEmpty()) return false;
    // Where a local pin's path is after the moves, in their order: each move of the pin or of a
    // folder above it takes it along, and a move after that one may take it further. Pins are
    // few, and each asks the moves only about its own path and the folders above it.
    const auto follow = [&moves](const QByteArray& pinPath) -> std::optional<QByteArray> {
        QByteArray path = pinPath;
        qsizetype after = -1;
        bool moved = false;
        for (;;) {
            qsizetype first = -1;
            QByteArray from;
            for (QByteArray prefix = path;;) {
                const auto found = moves.firstMoveFrom.constFind(prefix);
                if (found != moves.firstMoveFrom.cend() && *found > after && (first < 0 || *found < first)) {
                    first = *found;
                    from = prefix;
                }
                const QByteArray above = parentPath(prefix);
                if (above.isEmpty() || above == prefix) break;
                prefix = above;
            }
            if (first < 0) break;
            const QByteArray& to = moves.moved.at(first).second;
            if (from == path) {
                path = to;
            } else {
                const QByteArray rest = path.mid(from == "/" ? 1 : from.size() + 1);
                path = nativePath(canonical(urlFromNativePath(to.endsWith('/') ? to + rest : to + '/' + rest)));
            }
            after = first;
            moved = true;
        }
        return moved ? std::optional<QByteArray>(path) : std::nullopt;
    };

    return changeStoredList([&] {
        QList<QUrl> rewritten;
        QList<Key> produced;
        for (const QUrl& pin : pinned) {
            QUrl result = pin;
            const Key key = keyOfPin(pin);
            if (!key.phone)
                if (const std::optional<QByteArray> path = follow(key.path)) result = urlFromNativePath(*path);
            // A rename onto a pinned location leaves one pin there: the first wins.
            const Key resultKey = keyOfPin(result);
            if (produced.contains(resultKey)) continue;
            produced.append(resultKey);
            rewritten.append(result);
        }
        QList<Key> before;
        for (const QUrl& pin : pinned) before.append(keyOfPin(pin));
        pinned = rewritten;
        return produced != before;
    });
}

bool PinnedStore::changeStoredList(const std::function<bool()>& change) {
    bool changed = false, saved = false;
    defaults.exclusively([&] {
        readStoredList();
        changed = change();
        if (!changed) return;
        QStringList stored;
        for (const QUrl& pin : pinned) stored.append(storedText(pin));
        saved = defaults.setStringList(QString::fromLatin1(defaultsKey), stored);
    });
    if (changed) Notifications::center().post(QString::fromLatin1(changedNotification), this);
    return changed && saved;
}
