/*
 * Plays a phone from a JSON description on disk. The layer and the device it opens share one
 * SimulatedPhone, which holds the description, the object list and the error texts. Detection
 * loads the description, so it has to succeed before the other calls have anything to answer from.
 * A request that can be made to fail takes its fault first, then works on the objects in memory,
 * and a change is written back before the call returns. File contents stay outside the
 * description, in a backing file named by object id.
 */
#include "SimulatedDevice.h"

#include "Diagnosis.h"
#include "Progress.h"
#include "wire/QtJson.h"
#include "wire/RequestLine.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace phonewire {

namespace {

// The byte limits default to -1 because 0 is a real limit: a transfer with failAfterBytes 0 fails
// before its first byte.
struct Fault {
    bool fail = false;
    std::vector<std::string> errors;
    qint64 failAfterBytes = -1;
    qint64 hangAfterBytes = -1;
    int delayMs = 0;
    int chunkDelayMs = 0;
    qint64 slowAfterBytes = 0;
    bool hang = false;
    bool exit = false;
    bool garbage = false;
};

bool validName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Sizes and capacities run to 2^64-1; past 2^63-1 the description holds them as doubles.
uint64_t unsignedValue(const QJsonValue& value) {
    // Integers skip the double below, which cannot hold them all: 2^53 + 1 would come back as
    // 2^53.
    if (value.toVariant().typeId() == QMetaType::LongLong) return uint64_t(value.toInteger());
    const double d = value.toDouble();
    // Casting a double outside the target's range is undefined, hence both bounds. The upper one
    // is 2^64 itself and is excluded. A missing value or one that is no number reads as 0.
    return d >= 0 && d < 18446744073709551616.0 ? uint64_t(d) : 0;
}

// The phone's whole state, shared by the layer (detection) and the open device.
class SimulatedPhone {
public:
    // Made absolute once, so a later change of working directory moves neither the description nor
    // a relative backing folder.
    explicit SimulatedPhone(const QString& path) : descriptionPath(QFileInfo(path).absoluteFilePath()) {}

    // Reads the description again when the file changed since we last read or wrote it. Its
    // objects, nearly all of the file on a phone of many items, are built when a request first
    // needs them: looking for the phone, which comes every few seconds, builds only the rest.
    bool refresh() {
        struct stat info {};
        // The stamp is taken before the text is read. If the file is replaced in between, the
        // stored stamp is the older one and the next call reads again; taken afterwards, it would
        // hide the change.
        if (::stat(QFile::encodeName(descriptionPath).constData(), &info) != 0) return false;
        const Stamp stamp{info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
        if (loaded && stamp == lastStamp) return true;
        QFile file(descriptionPath);
        if (!file.open(QIODevice::ReadOnly)) return false;
        QByteArray text = file.readAll();
        // Read strictly, like the lines on the wire: Qt's parser drops a leading U+FEFF inside
        // a string, and the simulated phone would rename what it stores. The objects are
        // checked as strictly here, so taking them in later cannot fail.
        const std::optional<QJsonObject> document = wire::objectFromTextWithout(text, descriptionDepth, "objects");
        // A failed read leaves the previous state and stamp in place, so the next call tries
        // again.
        if (!document) return false;
        description = *document;
        unreadText = std::move(text);
        // The old objects and their index go together; objects() fills both from the new text on
        // first use.
        objectList.clear();
        index.clear();
        lastStamp = stamp;
        loaded = true;
        return true;
    }

    // The phone's objects, as the description last read or written holds them.
    std::vector<QJsonObject>& objects() {
        // Text still waiting here is the sign that the list has not been built. It is cleared once
        // parsed, so a second call returns the list as it stands instead of adding everything
        // twice.
        if (!unreadText.isEmpty()) {
            const std::optional<QJsonObject> document = wire::objectFromText(unreadText, descriptionDepth);
            unreadText.clear();
            for (const QJsonValue& value : document.value_or(QJsonObject()).value("objects").toArray())
                objectList.push_back(value.toObject());
            reindex();
        }
        return objectList;
    }

    void save() {
        // A copy, so that `description` itself stays without the objects and the list remains
        // their one home in memory.
        QJsonObject whole = description;
        QJsonArray array;
        // objects() takes in any text still unread, so saving after a change to the description
        // alone, such as a fault's count, does not drop the objects from the file.
        for (const QJsonObject& object : objects()) array.append(object);
        whole.insert("objects", array);
        QSaveFile file(descriptionPath);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(wire::objectText(whole));
        if (!file.commit()) return;
        struct stat info {};
        // The stamp of our own write is remembered, or the next refresh() would take it for an
        // outside change and parse everything again.
        if (::stat(QFile::encodeName(descriptionPath).constData(), &info) == 0)
            lastStamp = Stamp{info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    }

    // The fault for `word`, counted down and removed when its "times" run out.
    std::optional<Fault> takeFault(const char* word) {
        // These JSON values are copies, so a changed entry has to be put back into `faults`, and
        // `faults` into the description, before it counts.
        QJsonObject faults = description.value("faults").toObject();
        if (!faults.contains(word)) return std::nullopt;
        QJsonObject entry = faults.value(word).toObject();
        Fault fault;
        for (const QJsonValue& text : entry.value("errors").toArray())
            fault.errors.push_back(text.toString().toStdString());
        fault.fail = entry.value("fail").toBool() || !fault.errors.empty();
        fault.failAfterBytes = entry.value("failAfterBytes").toInteger(-1);
        fault.hangAfterBytes = entry.value("hangAfterBytes").toInteger(-1);
        fault.delayMs = entry.value("delayMs").toInt();
        fault.chunkDelayMs = entry.value("chunkDelayMs").toInt();
        fault.slowAfterBytes = entry.value("slowAfterBytes").toInteger(0);
        fault.hang = entry.value("hang").toBool();
        fault.exit = entry.value("exit").toBool();
        fault.garbage = entry.value("garbage").toBool();
        // Without "times" the fault stays for every later call. With "times": 2, the first call
        // stores 1 and the second reaches 0 and removes the entry.
        if (entry.contains("times")) {
            const qint64 times = entry.value("times").toInteger() - 1;
            if (times <= 0) faults.remove(word);
            else {
                entry.insert("times", times);
                faults.insert(word, entry);
            }
            description.insert("faults", faults);
            // Saved before the fault is acted on, since a hang or an exit would otherwise lose the
            // count and strike again in the next process.
            save();
        }
        return fault;
    }

    // Delay, hang, garbage and exit happen before the call does its work; failures are the
    // caller's to apply. Returns true when the call must fail.
    bool perform(const std::optional<Fault>& fault) {
        if (!fault) return false;
        if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        if (fault->hang)
            for (;;) pause();
        if (fault->garbage && replyChannel >= 0) {
            static const char garbage[] = "this is not a reply\n";
            // The length leaves out the terminating null, so just the text and its newline are
            // written.
            wire::writeAll(replyChannel, {garbage, sizeof garbage - 1});
        }
        // With failAfterBytes set, the exit waits for failTransfer(), which runs once that many
        // bytes have gone.
        if (fault->exit && fault->failAfterBytes < 0) _exit(3);
        for (const std::string& text : fault->errors) errors.push_back(text);
        // A byte limit postpones the failure as well: with "fail": true and "failAfterBytes": 100
        // this returns false, and the transfer loop fails at byte 100. The error texts above are
        // pushed at once either way.
        return fault->fail && fault->failAfterBytes < 0;
    }

    // Null when the id is unknown. The pointer goes into the object list, so it must not be used
    // after append(), a removal or a refresh().
    QJsonObject* find(uint32_t id) {
        // Must come before the lookup: this call is what fills the index after a fresh read.
        std::vector<QJsonObject>& all = objects();
        const auto it = index.find(id);
        return it == index.end() ? nullptr : &all[it->second];
    }

    bool storageExists(uint32_t storage) const {
        for (const QJsonValue& value : description.value("storages").toArray())
            if (uint32_t(value.toObject().value("id").toInteger()) == storage) return true;
        return false;
    }

    // A folder id as a parent in the description: the storage root is 0.
    static uint32_t parentKey(uint32_t folder) { return folder == storageRootId ? 0 : folder; }

    // True when `parent` names a place new items can go in `storage`.
    bool validParent(uint32_t storage, uint32_t parent) {
        if (!storageExists(storage)) return false;
        // The storage root has no object of its own, so it is accepted as soon as the storage is
        // known.
        if (parentKey(parent) == 0) return true;
        const QJsonObject* folder = find(parent);
        return folder && folder->value("folder").toBool() && idOf(*folder, "storage") == storage;
    }

    // A missing key reads as 0, which for "parent" means the storage root.
    static uint32_t idOf(const QJsonObject& object, const char* key) {
        return uint32_t(object.value(key).toInteger());
    }

    // Gives an id above both "nextId" and every id in use: with "nextId" 5 and objects 3 and 9 it
    // returns 10 and stores 11. Storing it keeps the id of a deleted object from being handed out
    // again. The caller has to save.
    uint32_t takeNextId() {
        uint32_t next = uint32_t(description.value("nextId").toInteger(0));
        for (const QJsonObject& object : objects()) next = std::max(next, idOf(object, "id") + 1);
        // Neither value can name an object: 0 is also createFolder()'s failure result, and both
        // stand for the root as a parent.
        if (next == 0 || next == storageRootId) next = 1;
        description.insert("nextId", qint64(next) + 1);
        return next;
    }

    void append(const QJsonObject& object) {
        // May move the whole list in memory, which ends the life of pointers from find(). Existing
        // positions do not shift, so one new index entry is enough.
        objects().push_back(object);
        index[idOf(object, "id")] = objectList.size() - 1;
    }

    // The object and everything below it.
    std::unordered_set<uint32_t> subtree(uint32_t root) {
        std::unordered_set<uint32_t> found{root};
        bool grew = true;
        // Children may be listed before their parents, so passes repeat until one adds nothing.
        // With root 1 and the order 3 (parent 2), 2 (parent 1), the first pass adds 2, the second
        // adds 3 and the third ends the loop. An id is added once, so a cycle of parents ends too.
        while (grew) {
            grew = false;
            for (const QJsonObject& object : objects()) {
                const uint32_t id = idOf(object, "id");
                if (!found.count(id) && found.count(idOf(object, "parent"))) {
                    found.insert(id);
                    grew = true;
                }
            }
        }
        return found;
    }

    // After objects were taken in or removed.
    void reindex() {
        // Works on objectList directly because objects() calls this while building the list.
        index.clear();
        for (std::size_t i = 0; i < objectList.size(); ++i) index[idOf(objectList[i], "id")] = i;
    }

    // Named by id and not by the object's name, so a rename leaves the file alone and a name such
    // as ".." never becomes part of a path.
    QString backingFile(uint32_t id) const {
        QString folder = description.value("backing").toString("files");
        if (QDir::isRelativePath(folder)) folder = QFileInfo(descriptionPath).absolutePath() + '/' + folder;
        return folder + '/' + QString::number(id);
    }

    // Some phones take any name they are given, "/" and ".." included.
    bool acceptsName(const std::string& name) const {
        return description.value("acceptsAnyName").toBool() || validName(name);
    }

    // At least 1, since the transfer loops take a wanted size of 0 to mean that a fault's byte
    // limit is reached, and then dereference the fault.
    qint64 chunkBytes() const { return std::max<qint64>(1, description.value("chunkBytes").toInteger(65536)); }

    QString descriptionPath;
    QJsonObject description;  // all but the objects
    std::vector<std::string> errors;

private:
    // Both parses use the same limit, so text that passed the first is not refused for its depth
    // when the objects are taken in.
    static constexpr int descriptionDepth = 64;

    // Identifies one state of the file. A save puts a new file in place of the old, so the inode
    // can tell two states apart even when size and time agree.
    struct Stamp {
        ino_t inode = 0;
        off_t size = 0;
        time_t seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp lastStamp;
    bool loaded = false;
    // The text last read, while its objects have not been taken in.
    QByteArray unreadText;
    // Up to date only while unreadText is empty; go through objects() unless rebuilding.
    std::vector<QJsonObject> objectList;
    std::unordered_map<uint32_t, std::size_t> index;  // of objectList, by id
};

// Answers from the state that detection last loaded and does not look at the file itself. Sharing
// ownership of the phone lets the device outlive the layer that opened it.
class SimulatedDevice final : public Device {
public:
    explicit SimulatedDevice(std::shared_ptr<SimulatedPhone> phone) : phone(std::move(phone)) {}

    void clearErrors() override { phone->errors.clear(); }
    std::vector<std::string> errorTexts() override { return phone->errors; }

    std::optional<std::string> friendlyName() override {
        // The error is pushed even when a name follows, so a caller can get both a name and an
        // error text.
        if (phone->description.value("friendlyNameError").toBool())
            phone->errors.push_back("Friendly name property not supported");
        const QJsonValue name = phone->description.value("friendlyName");
        if (!name.isString()) return std::nullopt;
        return name.toString().toStdString();
    }

    bool readStorages(std::vector<StorageEntry>& storages) override {
        // A failing fault does not stop the listing: the storages are still filled in and only the
        // result says false.
        const bool fail = phone->perform(phone->takeFault("storages"));
        for (const QJsonValue& value : phone->description.value("storages").toArray()) {
            const QJsonObject storage = value.toObject();
            StorageEntry entry;
            entry.id = SimulatedPhone::idOf(storage, "id");
            if (storage.value("description").isString())
                entry.description = storage.value("description").toString().toStdString();
            entry.capacity = unsignedValue(storage.value("capacity"));
            storages.push_back(entry);
        }
        return !fail;
    }

    std::vector<ObjectEntry> listFolder(uint32_t storage, uint32_t folder) override {
        std::vector<ObjectEntry> listed;
        if (phone->perform(phone->takeFault("list"))) return listed;
        if (!phone->storageExists(storage)) {
            phone->errors.push_back("Storage not found");
            return listed;
        }
        // Decided before parentKey() maps both values to 0: folder 0 lists the whole storage at
        // any depth, while storageRootId lists just the items directly in the root.
        const bool everything = folder == 0;
        const uint32_t parent = SimulatedPhone::parentKey(folder);
        if (!everything && parent != 0) {
            const QJsonObject* object = phone->find(folder);
            if (!object || !object->value("folder").toBool()) {
                // An empty folder gives an empty list too, so the pushed text is what sets this
                // case apart.
                phone->errors.push_back("Folder not found");
                return listed;
            }
        }
        for (const QJsonObject& object : phone->objects()) {
            if (SimulatedPhone::idOf(object, "storage") != storage) continue;
            if (!everything && SimulatedPhone::idOf(object, "parent") != parent) continue;
            ObjectEntry entry;
            entry.id = SimulatedPhone::idOf(object, "id");
            entry.storage = storage;
            if (object.value("name").isString()) entry.name = object.value("name").toString().toStdString();
            entry.folder = object.value("folder").toBool();
            entry.size = unsignedValue(object.value("size"));
            entry.modified = object.value("modified").toInteger();
            listed.push_back(std::move(entry));
        }
        return listed;
    }

    bool moveObject(uint32_t id, uint32_t storage, uint32_t parent) override {
        if (phone->perform(phone->takeFault("move"))) return false;
        QJsonObject* object = phone->find(id);
        if (!object || !phone->validParent(storage, parent)) return false;
        const auto moving = phone->subtree(id);
        // Moving folder 1 into its own child 2 finds 2 in the set {1, 2} and is refused; otherwise
        // the two would become each other's ancestors, cut off from the root.
        if (moving.count(SimulatedPhone::parentKey(parent))) return false;  // into itself
        object->insert("parent", qint64(SimulatedPhone::parentKey(parent)));
        // Only the moved object gets a new parent, but everything below it changes storage with
        // it, or listFolder() would miss the contents in the new storage.
        for (QJsonObject& each : phone->objects())
            if (moving.count(SimulatedPhone::idOf(each, "id"))) each.insert("storage", qint64(storage));
        phone->save();
        return true;
    }

    uint32_t u32Property(uint32_t id, Property property, uint32_t fallback) override {
        // One "info" fault covers a whole group of queries. It is taken when the width is asked
        // for, and the outcome is kept for the height and the string property, so width has to
        // come first and "times" drops once per group.
        if (property == Property::width && phone->perform(phone->takeFault("info"))) infoFails = true;
        else if (property == Property::width) infoFails = false;
        const QJsonObject* object = phone->find(id);
        const char* key = property == Property::width ? "width" : "height";
        if (infoFails || !object || !object->contains(key)) return fallback;
        return SimulatedPhone::idOf(*object, key);
    }

    // Gives the creation date whichever property is asked for, and fails along with the last width
    // query.
    std::optional<std::string> stringProperty(uint32_t id, Property) override {
        const QJsonObject* object = phone->find(id);
        if (infoFails || !object || !object->value("created").isString()) return std::nullopt;
        return object->value("created").toString().toStdString();
    }

    std::optional<std::vector<unsigned char>> thumbnail(uint32_t id) override {
        if (phone->perform(phone->takeFault("thumb"))) return std::nullopt;
        const QJsonObject* object = phone->find(id);
        if (!object) return std::nullopt;
        const QByteArray data = QByteArray::fromBase64(object->value("thumbnail").toString().toLatin1());
        // A missing thumbnail decodes to no bytes, so it is reported as none and not as an empty
        // picture.
        if (data.isEmpty()) return std::nullopt;
        return std::vector<unsigned char>(data.begin(), data.end());
    }

    bool deleteObject(uint32_t id) override {
        if (phone->perform(phone->takeFault("delete"))) return false;
        if (!phone->find(id)) return false;
        // Collected before anything is erased, because the walk needs the parent links of the
        // objects about to go.
        const auto doomed = phone->subtree(id);
        std::erase_if(phone->objects(), [&](const QJsonObject& object) {
            const uint32_t each = SimulatedPhone::idOf(object, "id");
            if (!doomed.count(each)) return false;
            // A folder has no backing file; the removal then just returns false, which is ignored.
            QFile::remove(phone->backingFile(each));
            return true;
        });
        // Erasing shifts the positions of later objects, so the index has to be rebuilt before the
        // next find().
        phone->reindex();
        phone->save();
        return true;
    }

    bool rename(uint32_t id, const std::string& name) override {
        if (phone->perform(phone->takeFault("rename"))) return false;
        QJsonObject* object = phone->find(id);
        if (!object) return false;
        if (!phone->acceptsName(name)) {
            phone->errors.push_back("Invalid object name");
            return false;
        }
        // Changed in place: id and position stay the same, so the index still holds.
        object->insert("name", wire::textFromUtf8(name));
        phone->save();
        return true;
    }

    uint32_t createFolder(const std::string& name, uint32_t parent, uint32_t storage) override {
        if (phone->perform(phone->takeFault("mkdir"))) return 0;
        if (!phone->acceptsName(name) || !phone->validParent(storage, parent)) return 0;
        const QString qname = wire::textFromUtf8(name);
        const uint32_t parentKey = SimulatedPhone::parentKey(parent);
        for (const QJsonObject& object : phone->objects())
            if (SimulatedPhone::idOf(object, "storage") == storage &&
                SimulatedPhone::idOf(object, "parent") == parentKey && object.value("name").toString() == qname)
                return 0;  // the phone keeps names unique within a folder
        // Taken after the checks, so a refused request uses up no id. The save below writes the
        // new "nextId" and the folder together.
        const uint32_t id = phone->takeNextId();
        phone->append(QJsonObject{{"id", qint64(id)},
                                  {"storage", qint64(storage)},
                                  {"parent", qint64(parentKey)},
                                  {"name", qname},
                                  {"folder", true},
                                  {"size", 0},
                                  {"modified", QDateTime::currentSecsSinceEpoch()}});
        phone->save();
        return id;
    }

    bool download(uint32_t id, int fd, ProgressFunction progress) override {
        // Kept in a variable because the loop needs its byte limits after perform() has dealt with
        // the rest.
        const std::optional<Fault> fault = phone->takeFault("get");
        if (phone->perform(fault)) return false;
        const QJsonObject* object = phone->find(id);
        if (!object || object->value("folder").toBool()) return false;
        QFile source(phone->backingFile(id));
        if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            phone->errors.push_back("Object data not found");
            return false;
        }
        // The length comes from the backing file; the object's "size" in the description plays no
        // part in the transfer.
        const uint64_t total = uint64_t(source.size());
        uint64_t sent = 0;
        std::vector<char> chunk(std::size_t(phone->chunkBytes()));
        // The loop never runs for an empty file, so its single progress call is made here.
        if (total == 0 && progress) progress(0, 0, nullptr);
        while (sent < total) {
            qint64 want = std::min<qint64>(phone->chunkBytes(), qint64(total - sent));
            // Cuts the chunk so that the failure falls on the exact byte. With chunks of 64, a
            // limit of 100 and a file of 200, the loop sends 64, then 36, then wants 0 and fails.
            if (fault && fault->failAfterBytes >= 0)
                want = std::min<qint64>(want, fault->failAfterBytes - qint64(sent));
            if (want <= 0) return failTransfer(*fault);
            if (source.read(chunk.data(), want) != want) return false;
            if (!wire::writeAll(fd, {chunk.data(), std::size_t(want)})) return false;
            sent += uint64_t(want);
            if (progress) progress(sent, total, nullptr);
            stallAfter(fault, sent);
        }
        // Catches a limit equal to the file's length, where the loop ends before it can want 0. A
        // limit beyond the length never strikes, and the transfer succeeds.
        if (fault && fault->failAfterBytes >= 0 && uint64_t(fault->failAfterBytes) <= sent)
            return failTransfer(*fault);
        return true;
    }

    std::optional<uint32_t> upload(int fd, const std::string& name, uint64_t size, uint32_t storage, uint32_t parent,
                                   ProgressFunction progress) override {
        const std::optional<Fault> fault = phone->takeFault("put");
        if (phone->perform(fault)) return std::nullopt;
        // Uses validName() directly, so "acceptsAnyName" does not loosen uploads.
        if (!validName(name) || !phone->validParent(storage, parent)) {
            phone->errors.push_back("Invalid parent or name");
            return std::nullopt;
        }
        // Needed before the first byte, since the backing file is named after it. The object
        // itself is added only at the end.
        const uint32_t id = phone->takeNextId();
        const QString target = phone->backingFile(id);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The bytes go to a temporary file until commit(), so the early returns below leave
        // nothing under the new id.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
        uint64_t sent = 0;
        std::vector<char> buffer(std::size_t(phone->chunkBytes()));
        if (size == 0 && progress) progress(0, 0, nullptr);
        while (sent < size) {
            // No more than `size` bytes are ever read, so anything further stays unread in the
            // descriptor.
            qint64 want = std::min<qint64>(qint64(buffer.size()), qint64(size - sent));
            if (fault && fault->failAfterBytes >= 0)
                want = std::min<qint64>(want, fault->failAfterBytes - qint64(sent));
            if (want <= 0) {
                failTransfer(*fault);
                return std::nullopt;
            }
            // A pipe may deliver less than was asked for, so the loop counts what arrived and not
            // what it wanted.
            const ssize_t got = ::read(fd, buffer.data(), std::size_t(want));
            if (got < 0 && errno == EINTR) continue;
            // A result of 0 means the source ended before `size` bytes came, which fails the
            // upload instead of storing a short file.
            if (got <= 0) {
                phone->errors.push_back("Source ended early");
                return std::nullopt;
            }
            file.write(buffer.data(), got);
            sent += uint64_t(got);
            if (progress) progress(sent, size, nullptr);
            stallAfter(fault, sent);
        }
        if (fault && fault->failAfterBytes >= 0 && uint64_t(fault->failAfterBytes) <= sent) {
            failTransfer(*fault);
            return std::nullopt;
        }
        // Also reports an earlier failed write, which the loop does not check. It comes before
        // append(), so the description never lists an object whose bytes are not in place.
        if (!file.commit()) return std::nullopt;
        phone->append(QJsonObject{{"id", qint64(id)},
                                  {"storage", qint64(storage)},
                                  {"parent", qint64(SimulatedPhone::parentKey(parent))},
                                  {"name", wire::textFromUtf8(name)},
                                  {"folder", false},
                                  {"size", qint64(sent)},
                                  {"modified", QDateTime::currentSecsSinceEpoch()}});
        phone->save();
        return id;
    }

private:
    // Returns false in every case so that download() can return it directly. A fault with "exit"
    // ends the process here, after the bytes before the limit have gone.
    bool failTransfer(const Fault& fault) {
        if (fault.exit) _exit(3);
        return false;
    }

    // A slow phone (a pause after each chunk, from the start or once some bytes have gone), or
    // one that stops answering mid-transfer.
    static void stallAfter(const std::optional<Fault>& fault, uint64_t sent) {
        if (!fault) return;
        if (fault->chunkDelayMs > 0 && sent > uint64_t(fault->slowAfterBytes))
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->chunkDelayMs));
        // Checked after whole chunks and not cut to the byte: with chunks of 64 and a limit of 100
        // the transfer hangs at 128. A limit of 0 still lets the first chunk through.
        if (fault->hangAfterBytes >= 0 && sent >= uint64_t(fault->hangAfterBytes))
            for (;;) pause();
    }

    std::shared_ptr<SimulatedPhone> phone;
    // Outcome of the last width query, read by the property queries that follow it.
    bool infoFails = false;
};

class SimulatedDeviceLayer final : public DeviceLayer {
public:
    explicit SimulatedDeviceLayer(const QString& path) : phone(std::make_shared<SimulatedPhone>(path)) {}

    std::optional<std::vector<RawDevice>> detect() override {
        // No value means detection itself failed, here because the description cannot be read; an
        // attached-nothing result is an empty list instead.
        if (!phone->refresh()) return std::nullopt;
        if (phone->perform(phone->takeFault("detect"))) return std::nullopt;
        const QJsonObject& d = phone->description;
        if (!d.value("present").toBool(true)) return std::vector<RawDevice>{};
        RawDevice raw;
        raw.busLocation = uint32_t(d.value("bus").toInteger(1));
        raw.deviceNumber = uint32_t(d.value("device").toInteger(2));
        raw.vendorId = uint16_t(d.value("vendor").toInteger(0x18d1));
        raw.productId = uint16_t(d.value("product").toInteger(0x4ee1));
        return std::vector<RawDevice>{raw};
    }

    std::unique_ptr<Device> open(const RawDevice&) override {
        // Looks at the description as detect() left it. A refused attempt returns before the count
        // below, so "openCount" holds successful openings only.
        if (phone->description.value("openFails").toBool()) return nullptr;
        phone->description.insert("openCount", phone->description.value("openCount").toInteger() + 1);
        phone->save();
        // Drops texts left over from detection, so the new device starts with none.
        phone->errors.clear();
        return std::make_unique<SimulatedDevice>(phone);
    }

    std::string connectionError(uint16_t, uint16_t) override {
        // The sentence depends on "owner" alone; the two ids passed in are ignored.
        return diagnosisSentence(phone->description.value("owner").toString().toStdString());
    }

    // Nothing to do, since detect() compares the file's stamp on each call.
    void forgetDetection() override {}

private:
    std::shared_ptr<SimulatedPhone> phone;
};

}  // namespace

// Does not touch the file; a missing or malformed description first shows when detect() returns no
// value.
std::unique_ptr<DeviceLayer> makeSimulatedDeviceLayer(const QString& descriptionPath) {
    return std::make_unique<SimulatedDeviceLayer>(descriptionPath);
}

}  // namespace phonewire
