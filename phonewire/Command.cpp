#include "Command.h"

#include "Device.h"
#include "Progress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phonewire {

bool persistent = false;

namespace {

std::unique_ptr<Device> sessionDevice;
uint32_t sessionBus = 0;
uint32_t sessionDev = 0;

DeviceLayer& deviceLayer() {
    static const std::unique_ptr<DeviceLayer> layer = makeDeviceLayer();
    return *layer;
}

const char* const noPhoneText = "No Android phone available. Unlock it and choose File Transfer (MTP).";

// Ids travel as decimal text and are read the forgiving way: blanks and a sign are accepted,
// reading stops at the first non-digit, and a word without digits is 0.
uint32_t number(const std::string& word) { return uint32_t(std::strtoul(word.c_str(), nullptr, 10)); }

// A name or path holding NUL would be cut short on its way into the C calls below and then
// name a different item or file than the one asked for, so such words are refused.
bool hasNul(const std::string& word) { return word.find('\0') != std::string::npos; }

QString text(const std::string& bytes) { return QString::fromStdString(bytes); }

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Writes the thumbnail beside `path` and moves it into place, so a reader never sees half of it.
bool writeAtomically(const std::string& path, const std::vector<unsigned char>& data) {
    if (hasNul(path)) return false;
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return false;
    std::string temporary = folder + "/." + base + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, reinterpret_cast<const char*>(data.data()), data.size());
    ok = fchmod(fd, 0666 & ~currentUmask()) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

QJsonObject storageItem(const StorageEntry& storage) {
    const bool named = storage.description && !storage.description->empty();
    return QJsonObject{{"id", qint64(storageRootId)},
                       {"storage", qint64(storage.id)},
                       {"name", named ? text(*storage.description) : QStringLiteral("Storage")},
                       {"folder", true},
                       {"size", qint64(storage.capacity)}};
}

QJsonObject folderItem(const ObjectEntry& object) {
    const bool named = object.name && !object.name->empty();
    return QJsonObject{{"id", qint64(object.id)},
                       {"storage", qint64(object.storage)},
                       {"name", named ? text(*object.name) : QStringLiteral("Unnamed")},
                       {"folder", object.folder},
                       {"size", qint64(object.size)},
                       {"modified", qint64(object.modified)}};
}

void download(Device& device, const std::string& id, const std::string& path, QJsonObject& reply) {
    static const QString failed = "Download failed. Keep the phone unlocked and connected.";
    if (hasNul(path)) {
        reply["error"] = failed;
        return;
    }
    // We make the file ourselves: a new file only (an existing file or link at the path is
    // never truncated or followed), with ordinary permissions and never executable.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        reply["error"] = failed;
        return;
    }
    device.clearErrors();
    bool ok = device.download(number(id), fd, transferProgress);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        // The file is ours and incomplete; leave nothing behind that looks like the item.
        ::unlink(path.c_str());
        reply["error"] = failed;
    }
}

void upload(Device& device, const std::string& storage, const std::string& parent, const std::string& path,
            QJsonObject& reply) {
    auto fail = [&] {
        QStringList texts;
        for (const std::string& each : device.errorTexts())
            if (!each.empty()) texts << text(each);
        reply["error"] = "Upload failed. " +
                         (texts.isEmpty() ? QStringLiteral("Check the phone and available space.") : texts.join(' '));
    };
    device.clearErrors();
    const int fd = hasNul(path) ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    // The size comes from the file we are about to send, not from a second look at the path,
    // and a size we cannot read is a failed upload, never an empty file on the phone.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        fail();
        return;
    }
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool ok = device.upload(fd, name, uint64_t(info.st_size), number(storage), number(parent), transferProgress);
    ::close(fd);
    if (!ok) fail();
}

// The request table: the first row whose word and word count match wins; the rest is a listing.
void runRequest(Device& device, const std::vector<std::string>& words, QJsonObject& reply, QJsonArray& items) {
    const std::size_t count = words.size();
    const std::string word = count > 0 ? words[0] : std::string();

    // Each command clears libmtp's error stack right before its own call, so that what an
    // earlier query (the friendly name) left there is not taken for this command's failure.
    if (word == "move" && count == 4) {
        device.clearErrors();
        if (!device.moveObject(number(words[1]), number(words[2]), number(words[3])))
            reply["error"] = "This phone could not move the item. The original was kept.";
    } else if (word == "info" && count == 2) {
        const uint32_t id = number(words[1]);
        device.clearErrors();
        reply["width"] = qint64(device.u32Property(id, Property::width, 0));
        reply["height"] = qint64(device.u32Property(id, Property::height, 0));
        if (const auto created = device.stringProperty(id, Property::dateCreated)) reply["created"] = text(*created);
    } else if (word == "thumb" && count == 3) {
        device.clearErrors();
        const auto data = device.thumbnail(number(words[1]));
        if (!data || data->empty()) reply["error"] = "No thumbnail available from phone.";
        else if (!writeAtomically(words[2], *data)) reply["error"] = "Could not save thumbnail.";
    } else if (word == "delete" && count == 2) {
        const uint32_t id = number(words[1]);
        bool ok = id != 0 && id != storageRootId;
        if (ok) {
            device.clearErrors();
            ok = device.deleteObject(id);
        }
        if (!ok) reply["error"] = "Could not delete this item from the phone.";
    } else if (word == "rename" && count == 3) {
        bool ok = !hasNul(words[2]);
        if (ok) {
            device.clearErrors();
            ok = device.rename(number(words[1]), words[2]);
        }
        if (!ok) reply["error"] = "Could not rename this item on the phone.";
    } else if (word == "mkdir" && count == 4) {
        uint32_t id = 0;
        if (!hasNul(words[3])) {
            device.clearErrors();
            id = device.createFolder(words[3], number(words[2]), number(words[1]));
        }
        if (id == 0) reply["error"] = "Could not create the folder on the phone.";
        else reply["id"] = qint64(id);
    } else if (word == "get" && count == 3) {
        download(device, words[1], words[2], reply);
    } else if (word == "put" && count == 4) {
        upload(device, words[1], words[2], words[3], reply);
    } else if (count == 0) {
        std::vector<StorageEntry> storages;
        device.clearErrors();
        const bool ok = device.readStorages(storages);
        for (const StorageEntry& storage : storages) items.append(storageItem(storage));
        if (!ok || storages.empty())
            reply["error"] = "Phone storage is unavailable. Unlock the phone and allow access to its files.";
    } else {
        static const QString unreadable = "Could not read this folder. Reconnect the phone and try again.";
        // A listing needs a storage and a folder; a lone word names neither.
        if (count < 2) {
            reply["error"] = unreadable;
            return;
        }
        device.clearErrors();
        const std::vector<ObjectEntry> objects = device.listFolder(number(words[0]), number(words[1]));
        for (const ObjectEntry& object : objects) items.append(folderItem(object));
        if (objects.empty() && !device.errorTexts().empty()) reply["error"] = unreadable;
    }
}

}  // namespace

void releaseSession() {
    sessionDevice.reset();
    sessionBus = 0;
    sessionDev = 0;
}

int command(const std::vector<std::string>& words) {
    std::fflush(stdout);
    const int channel = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    replyChannel = channel;
    progressOut = persistent ? channel : -1;
    lastProgress = -1.0;
    // libmtp and libusb print to standard output; while the request runs, whatever they print
    // goes to standard error and the reply channel carries only our lines.
    dup2(STDERR_FILENO, STDOUT_FILENO);

    DeviceLayer& layer = deviceLayer();
    QJsonObject reply;
    const auto detected = layer.detect();
    const std::string word = words.empty() ? std::string() : words[0];
    if (!detected || detected->empty()) {
        releaseSession();
        reply["error"] = noPhoneText;
    } else if (word == "scan") {
        reply["name"] = "Android USB";
    } else {
        const RawDevice& first = detected->front();
        if (persistent && sessionDevice && (sessionBus != first.busLocation || sessionDev != first.deviceNumber))
            releaseSession();
        std::unique_ptr<Device> opened;
        Device* device = sessionDevice.get();
        if (!device) {
            opened = layer.open(first);
            device = opened.get();
        }
        if (persistent && opened) {
            sessionDevice = std::move(opened);
            sessionBus = first.busLocation;
            sessionDev = first.deviceNumber;
        }
        if (!device) {
            reply["error"] = QString::fromStdString(layer.connectionError(first.vendorId, first.productId));
        } else {
            const auto name = device->friendlyName();
            reply["name"] = name && !name->empty() ? text(*name) : QStringLiteral("Android USB");
            QJsonArray items;
            runRequest(*device, words, reply, items);
            reply["items"] = items;
            if (persistent && reply.contains("error") && word != "thumb" && word != "info") releaseSession();
            opened.reset();  // one-shot mode: the phone is opened and released within the request
        }
    }
    layer.forgetDetection();

    const QByteArray serialised = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    writeAll(channel, serialised.constData(), std::size_t(serialised.size()));
    dup2(channel, STDOUT_FILENO);
    ::close(channel);
    replyChannel = -1;
    progressOut = -1;
    return reply.contains("error") ? 1 : 0;
}

}  // namespace phonewire
