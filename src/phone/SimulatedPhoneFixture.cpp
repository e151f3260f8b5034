/*
 * Describes a simulated phone in JSON and keeps its file contents in a folder beside the
 * description. Setters and add methods change the description in memory, and only save writes it
 * to phone.json, while file contents go to disk at once under the object's id. The ids that the
 * add methods return serve as storage and parent in later calls. reload takes in what stands in
 * phone.json, replacing the state in memory, so changes not yet saved are lost.
 */
#include "phone/SimulatedPhoneFixture.h"

#include "wire/QtJson.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSaveFile>

namespace {

// A missing or non-numeric value reads as 0, so an object without "parent" counts as lying at the
// top of its storage.
quint32 number(const QJsonObject& object, const char* key) { return quint32(object.value(key).toInteger()); }

// The top of a storage is stored as parent 0. Adding and searching both pass through here, so
// callers may give either phoneRootId or 0.
quint32 parentKey(quint32 parent) { return parent == phoneRootId ? 0 : parent; }

}  // namespace

// Creating "files" also creates `folder` where it is missing. The backing path is written
// relative, as plain "files".
SimulatedPhoneFixture::SimulatedPhoneFixture(const QString& folder) : folder(folder) {
    QDir().mkpath(folder + "/files");
    description.insert("backing", "files");
    description.insert("storages", QJsonArray());
}

QString SimulatedPhoneFixture::descriptionPath() const { return folder + "/phone.json"; }

// Sets only the path in this process's environment, which processes started later inherit; the
// description still has to be saved before it can be read there.
void SimulatedPhoneFixture::install() const { qputenv("PHONEWIRE_SIM", QFile::encodeName(descriptionPath())); }

void SimulatedPhoneFixture::save() const {
    // Objects and the next id are kept outside `description` and join it only in this copy.
    QJsonObject whole = description;
    QJsonArray array;
    for (const QJsonObject& object : objects) array.append(object);
    whole.insert("objects", array);
    whole.insert("nextId", qint64(nextId));
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader finds the
    // old description or the new one, not half of one.
    QSaveFile file(descriptionPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(wire::objectText(whole));
        file.commit();
    }
}

// A file that is missing or does not parse leaves the state in memory as it was.
void SimulatedPhoneFixture::reload() {
    QFile file(descriptionPath());
    if (!file.open(QIODevice::ReadOnly)) return;
    // Strictly, as phonewire writes it: Qt's parser would drop a leading U+FEFF from a name.
    const std::optional<QJsonObject> parsed = wire::objectFromText(file.readAll(), 64);
    if (!parsed) return;
    const QJsonObject& whole = *parsed;
    objects.clear();
    for (const QJsonValue& value : whole.value("objects").toArray()) objects.push_back(value.toObject());
    // Without a stored value the current counter stays, so numbering does not start over.
    nextId = quint32(whole.value("nextId").toInteger(nextId));
    description = whole;
    // Both are taken out again so that `objects` and `nextId` stay the one place where they are
    // held.
    description.remove("objects");
    description.remove("nextId");
}

// No name removes the key altogether, which differs from storing an empty name.
void SimulatedPhoneFixture::setFriendlyName(const std::optional<QString>& name) {
    if (name) description.insert("friendlyName", *name);
    else description.remove("friendlyName");
}

void SimulatedPhoneFixture::setPresent(bool present) { description.insert("present", present); }

void SimulatedPhoneFixture::setOpenFailure(const QString& owner) {
    description.insert("openFails", true);
    description.insert("owner", owner);
}

void SimulatedPhoneFixture::setUsbAddress(quint32 bus, quint32 device) {
    description.insert("bus", qint64(bus));
    description.insert("device", qint64(device));
}

void SimulatedPhoneFixture::setChunkBytes(qint64 bytes) { description.insert("chunkBytes", bytes); }

// Each word holds one fault: a second for the same word replaces the first, and other words keep
// theirs. With `times` at 0 or below, no count is added to the fault.
void SimulatedPhoneFixture::setFault(const QString& word, QJsonObject fault, int times) {
    if (times > 0) fault.insert("times", times);
    // Qt hands out a copy of the nested object, so it has to be inserted again after the change.
    QJsonObject faults = description.value("faults").toObject();
    faults.insert(word, fault);
    description.insert("faults", faults);
}

void SimulatedPhoneFixture::clearFaults() { description.remove("faults"); }

void SimulatedPhoneFixture::setValue(const QString& key, const QJsonValue& value) { description.insert(key, value); }

// Sizes and capacities past 2^63-1 go in as doubles: exact for the sizes tests use (multiples
// of 2048 below 2^64).
quint32 SimulatedPhoneFixture::addStorage(const QString& name, quint64 capacity) {
    QJsonArray storages = description.value("storages").toArray();
    // The storage's number goes in the upper 16 bits and 1 in the lower: the first storage gets
    // 65537, the second 131073.
    const quint32 id = quint32(storages.size() + 1) << 16 | 1u;
    storages.append(QJsonObject{{"id", qint64(id)}, {"description", name}, {"capacity", wire::unsignedToQt(capacity)}});
    description.insert("storages", storages);
    return id;
}

// The counter gives the id, replacing one the caller may have put in the object.
quint32 SimulatedPhoneFixture::addObject(QJsonObject object) {
    const quint32 id = nextId++;
    object.insert("id", qint64(id));
    objects.push_back(object);
    return id;
}

quint32 SimulatedPhoneFixture::addEntry(quint32 storage, quint32 parent, const QString& name, bool isFolder,
                                        quint64 size, qint64 modified) {
    return addObject(QJsonObject{{"storage", qint64(storage)},
                                 {"parent", qint64(parentKey(parent))},
                                 {"name", name},
                                 {"folder", isFolder},
                                 {"size", wire::unsignedToQt(size)},
                                 {"modified", modified}});
}

quint32 SimulatedPhoneFixture::addFolder(quint32 storage, quint32 parent, const QString& name, qint64 modified) {
    return addEntry(storage, parent, name, true, 0, modified);
}

quint32 SimulatedPhoneFixture::addFile(quint32 storage, quint32 parent, const QString& name,
                                       const QByteArray& contents, qint64 modified) {
    // The entry comes first because its id names the backing file. Until save runs, the file is on
    // disk but phone.json does not list the object.
    const quint32 id = addEntry(storage, parent, name, false, quint64(contents.size()), modified);
    QFile file(backingFile(id));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(contents);
    return id;
}

// Makes a large file without holding it in memory, by writing one block of 1 MiB over and over.
quint32 SimulatedPhoneFixture::addFileOfSize(quint32 storage, quint32 parent, const QString& name, qint64 size,
                                             qint64 modified) {
    const quint32 id = addEntry(storage, parent, name, false, quint64(size), modified);
    QFile file(backingFile(id));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return id;
    QByteArray block(1 << 20, '\0');
    // The second term shifts the pattern, which would otherwise repeat after 256 bytes: byte 0 is
    // 0 and byte 256 is 1.
    for (int i = 0; i < block.size(); ++i) block[i] = char(i * 31 + i / 251);
    // The last write is cut to fit: 1,500,000 bytes go out as 1,048,576 and then 451,424. A size
    // of 0 leaves an empty file.
    for (qint64 written = 0; written < size; written += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    return id;
}

// Values not given keep what the object had, and an unknown id changes nothing.
void SimulatedPhoneFixture::setMedia(quint32 id, std::optional<quint32> width, std::optional<quint32> height,
                                     std::optional<QString> created) {
    for (QJsonObject& object : objects) {
        if (number(object, "id") != id) continue;
        if (width) object.insert("width", qint64(*width));
        if (height) object.insert("height", qint64(*height));
        if (created) object.insert("created", *created);
    }
}

// JSON text cannot carry raw bytes, so the picture is stored as Base64.
void SimulatedPhoneFixture::setThumbnail(quint32 id, const QByteArray& data) {
    for (QJsonObject& object : objects)
        if (number(object, "id") == id) object.insert("thumbnail", QString::fromLatin1(data.toBase64()));
}

// Answers a copy; changing it does not change the fixture.
std::optional<QJsonObject> SimulatedPhoneFixture::object(quint32 id) const {
    for (const QJsonObject& object : objects)
        if (number(object, "id") == id) return object;
    return std::nullopt;
}

// The name must match exactly, case included. Among objects of the same name the first in the list
// is given.
std::optional<quint32> SimulatedPhoneFixture::find(quint32 storage, quint32 parent, const QString& name) const {
    for (const QJsonObject& object : objects)
        if (number(object, "storage") == storage && number(object, "parent") == parentKey(parent) &&
            object.value("name").toString() == name)
            return number(object, "id");
    return std::nullopt;
}

// Only direct children are given, in list order; what lies in subfolders needs further calls.
std::vector<QJsonObject> SimulatedPhoneFixture::children(quint32 storage, quint32 parent) const {
    std::vector<QJsonObject> found;
    for (const QJsonObject& object : objects)
        if (number(object, "storage") == storage && number(object, "parent") == parentKey(parent))
            found.push_back(object);
    return found;
}

// A missing or unreadable file gives the same empty result as an empty one.
QByteArray SimulatedPhoneFixture::contents(quint32 id) const {
    QFile file(backingFile(id));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString SimulatedPhoneFixture::backingFile(quint32 id) const { return folder + "/files/" + QString::number(id); }

// Reads the description in memory, so a count written to phone.json by another process shows only
// after reload; without one it is 0.
int SimulatedPhoneFixture::openCount() const { return int(description.value("openCount").toInteger()); }
