/*
 * Holds each suite's values in memory as a copy of its JSON file, along with the signature of the
 * file version they came from. Value getters go through stored(), which stats the file and reads
 * it again only when the signature differs. Setters and remove() go through write(), which takes
 * the lock file, merges one key into a fresh read, replaces the file and records the new
 * signature. The suite's mutex is taken before the file's lock; exclusively() holds both while its
 * callback runs, and writes inside it reuse that lock. saveStringLater() runs the same write on a
 * serial queue.
 */
#include "platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QScopeGuard>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/Dispatch.h"
#include "platform/Error.h"

namespace {

// Guards the map of suites only; each suite's values have their own lock.
QMutex suitesLock;

std::map<QString, std::unique_ptr<Defaults>>& suites() {
    static std::map<QString, std::unique_ptr<Defaults>> all;
    return all;
}

QString configFolder() {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset, so the folder never ends up at the root as
    // "/tarnwell".
    QString base = xdg.isEmpty() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(xdg);
    return base + "/tarnwell";
}

// How long a save waits for another instance's save before it gives up and says so. A lock
// left by a crashed instance is taken over once it is this old.
constexpr int lockWaitMilliseconds = 5000;
constexpr int staleLockMilliseconds = 10000;

Dispatch::SerialQueue& queuedSaves() {
    // Made after the suites, so that at the program's end it is gone, its running save
    // finished, before they are.
    (void)suites();
    static Dispatch::SerialQueue queue;
    return queue;
}

void complain(const QString& text) { std::fprintf(stderr, "tarnwell: %s\n", qPrintable(text)); }

// Descends into arrays and objects, so one NaN deep inside a container is enough to refuse the
// whole value.
bool finiteThroughout(const QJsonValue& value) {
    if (value.isDouble()) return std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            if (!finiteThroughout(item)) return false;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!finiteThroughout(it.value())) return false;
    }
    return true;
}

// JSON conversion turns NaN and the infinities into null on the way in, so variants are checked
// before they become JSON.
bool finiteThroughout(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double: return std::isfinite(value.toDouble());
    case QMetaType::Float: return std::isfinite(value.toFloat());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        for (const QVariant& item : value.toList())
            if (!finiteThroughout(item)) return false;
        return true;
    case QMetaType::QVariantMap:
        for (const QVariant& item : value.toMap())
            if (!finiteThroughout(item)) return false;
        return true;
    case QMetaType::QVariantHash:
        for (const QVariant& item : value.toHash())
            if (!finiteThroughout(item)) return false;
        return true;
    // Types not listed pass unchecked, as strings, integers and booleans have no non-finite
    // values.
    default: return true;
    }
}

// Qt's JSON reader drops a U+FEFF that opens a string, taking it for a byte-order mark. Written
// as the escape "\ufeff" it reads back. In the writer's output those three bytes can only stand
// inside a string, where the escape means the same character.
QByteArray serialize(const QJsonObject& object) {
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    text.replace("\xEF\xBB\xBF", "\\ufeff");
    return text;
}

}  // namespace

Defaults::Defaults(QString name) : name(std::move(name)) { reload(); }

Defaults& Defaults::standard() { return suite(standardSuite); }

// Lookup and creation share one hold of suitesLock, so two threads naming a new suite at once get
// the same object. The map owns it through a pointer, so the reference stays good as other suites
// are added, until resetForTesting() empties the map.
Defaults& Defaults::suite(const QString& name) {
    QMutexLocker lock(&suitesLock);
    auto& all = suites();
    auto found = all.find(name);
    if (found == all.end()) found = all.emplace(name, std::make_unique<Defaults>(name)).first;
    return *found->second;
}

void Defaults::resetForTesting() {
    // A queued save holds on to its suite.
    finishSavesQueued();
    QMutexLocker lock(&suitesLock);
    suites().clear();
}

QString Defaults::filePath() const { return configFolder() + "/" + name + ".json"; }

Defaults::Signature Defaults::signatureOnDisk() const {
    struct stat info {};
    // A failed stat gives the default signature, exists false. Two of those compare equal, so a
    // suite without a file is not read again at each access.
    if (::stat(QFile::encodeName(filePath()).constData(), &info) != 0) return {};
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return Signature{true, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QJsonObject Defaults::readFile(Signature& signature) const {
    // Taken before the contents are read. If the file is replaced in between, the signature is the
    // older one, so the next read sees a difference and reads again; taken afterwards, it could
    // label old contents as new.
    signature = signatureOnDisk();
    if (!signature.exists) return {};
    QFile file(filePath());
    QJsonParseError error{};
    QJsonDocument document;
    const bool opened = file.open(QIODevice::ReadOnly);
    if (opened) document = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON whose top level is an array fails here as well, and is moved aside like a file
    // that does not parse.
    if (opened && error.error == QJsonParseError::NoError && document.isObject()) return document.object();
    // Kept for the user to inspect rather than overwritten by the next save; the newest damaged
    // file replaces an older one of the same name.
    const QString aside = filePath() + QStringLiteral(".broken");
    if (::rename(QFile::encodeName(filePath()).constData(), QFile::encodeName(aside).constData()) == 0)
        complain(QStringLiteral("the settings file %1 could not be read; it was moved to %2").arg(filePath(), aside));
    else
        complain(QStringLiteral("the settings file %1 could not be read and could not be moved aside: %2")
                     .arg(filePath(), systemError(errno).message));
    // The move has changed what is at the path, so the signature is taken again to match the empty
    // object returned.
    signature = signatureOnDisk();
    return {};
}

void Defaults::reload() {
    QMutexLocker locker(&lock);
    values = readFile(loaded);
}

// Callers hold the mutex, since this may replace both values and loaded. Both are mutable so that
// const getters can refresh them.
void Defaults::refreshIfChanged() const {
    // One stat per read: another instance's save shows up at the next read after it.
    if (signatureOnDisk() == loaded) return;
    values = readFile(loaded);
}

// Sets the key, or removes it when value is nullopt; a JSON null is a value and is stored. A
// non-finite number is refused before memory or file is touched, while a failed lock or save still
// leaves the change in memory.
bool Defaults::write(const QString& key, const std::optional<QJsonValue>& value) {
    QMutexLocker locker(&lock);
    if (value && !finiteThroughout(*value)) {
        complain(QStringLiteral("the setting \"%1\" was not saved: NaN and infinity cannot be stored").arg(key));
        return false;
    }
    auto apply = [&](QJsonObject& object) {
        if (value) object.insert(key, *value);
        else object.remove(key);
    };
    std::optional<QLockFile> fileLock;
    // Inside exclusively() the file's lock is already held, and a second QLockFile on the same
    // path would wait for it in vain.
    if (!heldFileLock) {
        fileLock.emplace(lockFilePath());
        if (!takeFileLock(*fileLock)) {
            // loaded stays as it was, so the change is visible to this process until the file on
            // disk differs from that signature and is read again.
            apply(values);
            complain(QStringLiteral("the setting \"%1\" was not saved: %2 stays locked").arg(key, filePath()));
            return false;
        }
    }
    // The merge starts from the file as it is now, so keys other instances wrote since our last
    // read survive this save.
    Signature signature;
    QJsonObject merged = readFile(signature);
    apply(merged);
    QSaveFile file(filePath());
    // QSaveFile writes to a temporary file and commit() renames it over the old one, so a failure
    // at any of the three steps leaves the old file whole.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(serialize(merged)) >= 0 && file.commit();
    values = merged;
    if (!saved) {
        complain(QStringLiteral("the setting \"%1\" was not saved to %2: %3").arg(key, filePath(), file.errorString()));
        // The signature of the version the merge began from: reads keep the unsaved value until
        // someone else changes the file.
        loaded = signature;
        return false;
    }
    // Taken while the file's lock is still held, so it describes our own save and the next read
    // need not parse the file again.
    loaded = signatureOnDisk();
    return true;
}

QString Defaults::lockFilePath() const { return filePath() + QStringLiteral(".lock"); }

bool Defaults::takeFileLock(QLockFile& fileLock) const {
    QDir().mkpath(configFolder());
    fileLock.setStaleLockTime(staleLockMilliseconds);
    return fileLock.tryLock(lockWaitMilliseconds);
}

bool Defaults::exclusively(const std::function<void()>& change) {
    QMutexLocker locker(&lock);
    // The mutex is recursive and held throughout, so only the thread already running exclusively()
    // can find this set.
    if (heldFileLock) {
        change();
        return true;
    }
    QLockFile fileLock(lockFilePath());
    if (!takeFileLock(fileLock)) {
        complain(QStringLiteral("the settings in %1 were not changed: the file stays locked").arg(filePath()));
        return false;
    }
    heldFileLock = &fileLock;
    // Declared after fileLock, so it runs first on the way out: the pointer is cleared before the
    // lock it points to is destroyed, even if change() throws.
    const auto release = qScopeGuard([this] { heldFileLock = nullptr; });
    values = readFile(loaded);
    change();
    // True means that change ran; whether its writes reached the file is told by the setters' own
    // results.
    return true;
}

QJsonValue Defaults::stored(const QString& key) const {
    QMutexLocker locker(&lock);
    refreshIfChanged();
    return values.value(key);
}

bool Defaults::contains(const QString& key) const {
    QMutexLocker locker(&lock);
    refreshIfChanged();
    return values.contains(key);
}

bool Defaults::remove(const QString& key) { return write(key, std::nullopt); }

bool Defaults::removeSuite() {
    QMutexLocker locker(&lock);
    values = {};
    const QByteArray file = QFile::encodeName(filePath());
    // A file that was never there counts as removed.
    const bool removed = ::unlink(file.constData()) == 0 || errno == ENOENT;
    ::unlink((file + ".lock").constData());
    // Matches the emptied values to what is on disk now. If the file could not be removed, reads
    // still find the suite empty until that file changes.
    loaded = signatureOnDisk();
    return removed;
}

std::optional<bool> Defaults::boolValue(const QString& key) const {
    const QJsonValue v = stored(key);
    if (v.isBool()) return v.toBool();
    // Numbers convert as in C: 0 is false, and 0.5 or -1 is true. Strings give nullopt, even
    // "true".
    if (v.isDouble()) return v.toDouble() != 0;
    return std::nullopt;
}

std::optional<double> Defaults::numberValue(const QString& key) const {
    const QJsonValue v = stored(key);
    if (v.isDouble()) return v.toDouble();
    if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<QString> Defaults::stringValue(const QString& key) const {
    const QJsonValue v = stored(key);
    if (v.isString()) return v.toString();
    return std::nullopt;
}

std::optional<QStringList> Defaults::stringList(const QString& key) const {
    const QJsonValue v = stored(key);
    if (!v.isArray()) return std::nullopt;
    QStringList result;
    for (const QJsonValue& item : v.toArray()) {
        // One item that is not a string makes the whole list nullopt rather than a shortened list;
        // an empty array gives an empty list.
        if (!item.isString()) return std::nullopt;
        result.append(item.toString());
    }
    return result;
}

std::optional<QVariantList> Defaults::list(const QString& key) const {
    const QJsonValue v = stored(key);
    if (!v.isArray()) return std::nullopt;
    return v.toArray().toVariantList();
}

std::optional<QVariantMap> Defaults::dictionary(const QString& key) const {
    const QJsonValue v = stored(key);
    if (!v.isObject()) return std::nullopt;
    return v.toObject().toVariantMap();
}

QVariant Defaults::value(const QString& key) const {
    const QJsonValue v = stored(key);
    if (v.isUndefined()) return {};
    return v.toVariant();
}

bool Defaults::setBool(const QString& key, bool value) { return write(key, QJsonValue(value)); }

bool Defaults::setNumber(const QString& key, double value) { return write(key, QJsonValue(value)); }

bool Defaults::setString(const QString& key, const QString& value) { return write(key, QJsonValue(value)); }

void Defaults::saveStringLater(const QString& key, const QString& value) {
    // Key and value are copied into the task but the suite is held by plain pointer, so it must
    // outlive the queued save.
    queuedSaves().async([this, key, value] { setString(key, value); });
}

void Defaults::finishSavesQueued() { queuedSaves().waitUntilIdle(); }

bool Defaults::setStringList(const QString& key, const QStringList& value) {
    return write(key, QJsonArray::fromStringList(value));
}

bool Defaults::setList(const QString& key, const QVariantList& value) {
    // Conversion would turn the NaN into null, which write() would accept. Passing a bare NaN
    // instead makes write() refuse and report it under this key, leaving the stored value alone.
    if (!finiteThroughout(QVariant(value))) return write(key, QJsonValue(qQNaN()));
    return write(key, QJsonArray::fromVariantList(value));
}

bool Defaults::setDictionary(const QString& key, const QVariantMap& value) {
    if (!finiteThroughout(QVariant(value))) return write(key, QJsonValue(qQNaN()));
    return write(key, QJsonObject::fromVariantMap(value));
}

bool Defaults::setValue(const QString& key, const QVariant& value) {
    if (!finiteThroughout(value)) return write(key, QJsonValue(qQNaN()));
    return write(key, QJsonValue::fromVariant(value));
}
