#include "Command.h"

#include "Device.h"
#include "Progress.h"
#include "WorkFile.h"
#include "wire/RequestLine.h"
#include "wire/WireJson.h"

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phonewire {

bool persistent = false;

const char* const requestTooLongText = "Request too long. Use shorter names and paths.";

namespace {

using nlohmann::json;

std::unique_ptr<Device> sessionDevice;
uint32_t sessionBus = 0;
uint32_t sessionDev = 0;

DeviceLayer& deviceLayer() {
    static const std::unique_ptr<DeviceLayer> layer = makeDeviceLayer();
    return *layer;
}

const char* const noPhoneText = "No Android phone available. Unlock it and choose File Transfer (MTP).";

// Ids travel as decimal text. Only a word of digits alone that fits 32 bits names an object:
// a forgiving reader (blanks, signs, trailing letters, wrap-around past 2^32) would let a
// malformed id act on another object.
std::optional<uint32_t> number(const std::string& word) {
    uint32_t value = 0;
    const char* const first = word.data();
    const char* const last = first + word.size();
    const auto [end, error] = std::from_chars(first, last, value, 10);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

// A name or path holding NUL would be cut short on its way into the C calls below and then
// name a different item or file than the one asked for, so such words are refused.
bool hasNul(const std::string& word) { return word.find('\0') != std::string::npos; }

// Files are written only where the app asked, and it names them by absolute path: a relative
// one would land beside wherever phonewire happened to be started.
bool absoluteDestination(const std::string& path) { return !path.empty() && path.front() == '/' && !hasNul(path); }

// What the phone may be asked to call an item: one name, never a path or a step up. Phones
// differ in what they refuse themselves, so phonewire refuses these for every phone.
bool validPhoneName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && !hasNul(name);
}

// Writes the thumbnail beside `path` and moves it into place, so a reader never sees half of it.
bool writeAtomically(const std::string& path, const std::vector<unsigned char>& data) {
    WorkFile work;
    if (!work.create(path)) return false;
    if (!wire::writeAll(work.fd(), {reinterpret_cast<const char*>(data.data()), data.size()})) return false;
    return work.commit(true);
}

void download(Device& device, const std::string& idWord, const std::string& path, json& reply) {
    static const char* const failed = "Download failed. Keep the phone unlocked and connected.";
    const auto id = number(idWord);
    struct stat existing {};
    // What is already at the path is never replaced or followed; asking first saves a
    // transfer that could only fail at the end.
    if (!id || !absoluteDestination(path) || ::lstat(path.c_str(), &existing) == 0) {
        reply["error"] = failed;
        return;
    }
    WorkFile work;
    if (!work.create(path)) {
        reply["error"] = failed;
        return;
    }
    device.clearErrors();
    const bool ok = device.download(*id, work.fd(), transferProgress);
    if (!ok || !work.commit(false)) reply["error"] = failed;
}

void upload(Device& device, const std::string& storageWord, const std::string& parentWord, const std::string& path,
            json& reply) {
    auto fail = [&] {
        std::string texts;
        for (const std::string& each : device.errorTexts()) {
            if (each.empty()) continue;
            if (!texts.empty()) texts += ' ';
            texts += each;
        }
        reply["error"] = "Upload failed. " + (texts.empty() ? std::string("Check the phone and available space.") : texts);
    };
    device.clearErrors();
    const auto storage = number(storageWord);
    const auto parent = number(parentWord);
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!storage || !parent || !validPhoneName(name)) {
        fail();
        return;
    }
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come, and
    // every later request waits behind it.
    const int fd = hasNul(path) ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    // The size comes from the file we are about to send, not from a second look at the path,
    // and a size we cannot read is a failed upload, never an empty file on the phone.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        if (fd >= 0) ::close(fd);
        fail();
        return;
    }
    std::optional<uint32_t> sent =
        device.upload(fd, name, uint64_t(info.st_size), *storage, *parent, transferProgress);
    // The device layer fails when the file yields fewer bytes than its size; a file that has
    // more (it grew, or it lives in /proc and reports 0) went out cut short: take it back.
    char extra = 0;
    if (sent && ::read(fd, &extra, 1) != 0) {
        device.deleteObject(*sent);
        device.clearErrors();
        sent.reset();
    }
    ::close(fd);
    if (!sent) fail();
}

// The request table: the first row whose word and word count match wins; the rest is a listing.
void runRequest(Device& device, const std::vector<std::string>& words, json& reply, json& items) {
    const std::size_t count = words.size();
    const std::string word = count > 0 ? words[0] : std::string();

    // Each command clears libmtp's error stack right before its own call, so that what an
    // earlier query (the friendly name) left there is not taken for this command's failure.
    if (word == "move" && count == 4) {
        const auto id = number(words[1]), storage = number(words[2]), parent = number(words[3]);
        bool ok = id && storage && parent;
        if (ok) {
            device.clearErrors();
            ok = device.moveObject(*id, *storage, *parent);
        }
        if (!ok) reply["error"] = "This phone could not move the item. The original was kept.";
    } else if (word == "info" && count == 2) {
        // "info" never fails: an id that names nothing has neither property.
        uint32_t width = 0, height = 0;
        if (const auto id = number(words[1])) {
            device.clearErrors();
            width = device.u32Property(*id, Property::width, 0);
            height = device.u32Property(*id, Property::height, 0);
            if (const auto created = device.stringProperty(*id, Property::dateCreated)) reply["created"] = *created;
        }
        reply["width"] = width;
        reply["height"] = height;
    } else if (word == "thumb" && count == 3) {
        std::optional<std::vector<unsigned char>> data;
        const auto id = number(words[1]);
        const bool writable = absoluteDestination(words[2]);
        if (id && writable) {
            device.clearErrors();
            data = device.thumbnail(*id);
        }
        if (!writable || (data && !data->empty() && !writeAtomically(words[2], *data)))
            reply["error"] = "Could not save thumbnail.";
        else if (!data || data->empty())
            reply["error"] = "No thumbnail available from phone.";
    } else if (word == "delete" && count == 2) {
        const auto id = number(words[1]);
        bool ok = id && *id != 0 && *id != storageRootId;
        if (ok) {
            device.clearErrors();
            ok = device.deleteObject(*id);
        }
        if (!ok) reply["error"] = "Could not delete this item from the phone.";
    } else if (word == "rename" && count == 3) {
        const auto id = number(words[1]);
        bool ok = id && validPhoneName(words[2]);
        if (ok) {
            device.clearErrors();
            ok = device.rename(*id, words[2]);
        }
        if (!ok) reply["error"] = "Could not rename this item on the phone.";
    } else if (word == "mkdir" && count == 4) {
        const auto storage = number(words[1]), parent = number(words[2]);
        uint32_t id = 0;
        if (storage && parent && validPhoneName(words[3])) {
            device.clearErrors();
            id = device.createFolder(words[3], *parent, *storage);
        }
        if (id == 0) reply["error"] = "Could not create the folder on the phone.";
        else reply["id"] = id;
    } else if (word == "get" && count == 3) {
        download(device, words[1], words[2], reply);
    } else if (word == "put" && count == 4) {
        upload(device, words[1], words[2], words[3], reply);
    } else if (count == 0) {
        std::vector<StorageEntry> storages;
        device.clearErrors();
        const bool ok = device.readStorages(storages);
        for (const StorageEntry& storage : storages) items.push_back(storageItem(storage));
        if (!ok || storages.empty())
            reply["error"] = "Phone storage is unavailable. Unlock the phone and allow access to its files.";
    } else {
        static const char* const unreadable = "Could not read this folder. Reconnect the phone and try again.";
        // A listing needs a storage and a folder; a lone word names neither.
        const auto storage = count >= 2 ? number(words[0]) : std::nullopt;
        const auto folder = count >= 2 ? number(words[1]) : std::nullopt;
        if (!storage || !folder) {
            reply["error"] = unreadable;
            return;
        }
        device.clearErrors();
        const std::vector<ObjectEntry> objects = device.listFolder(*storage, *folder);
        for (const ObjectEntry& object : objects) items.push_back(folderItem(object));
        if (objects.empty() && !device.errorTexts().empty()) reply["error"] = unreadable;
    }
}

}  // namespace

nlohmann::json storageItem(const StorageEntry& storage) {
    const bool named = storage.description && !storage.description->empty();
    return json{{"id", storageRootId},
                {"storage", storage.id},
                {"name", named ? *storage.description : std::string("Storage")},
                {"folder", true},
                {"size", storage.capacity}};
}

nlohmann::json folderItem(const ObjectEntry& object) {
    const bool named = object.name && !object.name->empty();
    return json{{"id", object.id},
                {"storage", object.storage},
                {"name", named ? *object.name : std::string("Unnamed")},
                {"folder", object.folder},
                {"size", object.size},
                {"modified", object.modified}};
}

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
    json reply = json::object();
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
            reply["error"] = layer.connectionError(first.vendorId, first.productId);
        } else {
            const auto name = device->friendlyName();
            reply["name"] = name && !name->empty() ? *name : std::string("Android USB");
            json items = json::array();
            runRequest(*device, words, reply, items);
            reply["items"] = std::move(items);
            if (persistent && reply.contains("error") && word != "thumb" && word != "info") releaseSession();
            opened.reset();  // one-shot mode: the phone is opened and released within the request
        }
    }
    layer.forgetDetection();

    const std::string serialised = wire::serialize(reply);
    wire::writeAll(channel, serialised);
    dup2(channel, STDOUT_FILENO);
    ::close(channel);
    replyChannel = -1;
    progressOut = -1;
    return reply.contains("error") ? 1 : 0;
}

}  // namespace phonewire
