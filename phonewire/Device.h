#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Everything phonewire asks of a phone, in the shape libmtp answers it. Two implementations:
// MtpDevice (the real phone through libmtp) and SimulatedDevice (a phone described in a file,
// chosen by PHONEWIRE_SIM). The request code above this layer cannot tell them apart.
namespace phonewire {

// libmtp's progress callback shape; the commands pass no data pointer.
using ProgressFunction = int (*)(uint64_t sent, uint64_t total, void const* data);

// The marker libmtp uses for "the root of a storage", both as an object id and as a parent.
constexpr uint32_t storageRootId = 0xFFFFFFFFu;

struct RawDevice {
    uint32_t busLocation = 0;
    uint32_t deviceNumber = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

struct StorageEntry {
    uint32_t id = 0;
    std::optional<std::string> description;
    uint64_t capacity = 0;
};

struct ObjectEntry {
    uint32_t id = 0;
    uint32_t storage = 0;
    std::optional<std::string> name;
    bool folder = false;
    uint64_t size = 0;
    int64_t modified = 0;
};

enum class Property { width, height, dateCreated };

// One open phone. Owned by one thread; every call may block on USB.
class Device {
public:
    virtual ~Device() = default;

    virtual void clearErrors() = 0;
    // The texts of the error stack, oldest first; an entry without text is an empty string.
    virtual std::vector<std::string> errorTexts() = 0;

    virtual std::optional<std::string> friendlyName() = 0;
    // Fills `storages` with every storage known; false when the storage query failed.
    virtual bool readStorages(std::vector<StorageEntry>& storages) = 0;
    // Objects in `folder` (storageRootId for the storage's root); empty for an empty folder and
    // for a failure, which leaves text on the error stack.
    virtual std::vector<ObjectEntry> listFolder(uint32_t storage, uint32_t folder) = 0;
    virtual bool moveObject(uint32_t id, uint32_t storage, uint32_t parent) = 0;
    virtual uint32_t u32Property(uint32_t id, Property property, uint32_t fallback) = 0;
    virtual std::optional<std::string> stringProperty(uint32_t id, Property property) = 0;
    // The object's thumbnail bytes; none when the phone has none or the call failed.
    virtual std::optional<std::vector<unsigned char>> thumbnail(uint32_t id) = 0;
    virtual bool deleteObject(uint32_t id) = 0;
    // False when the object's metadata cannot be read or the phone refuses the name.
    virtual bool rename(uint32_t id, const std::string& name) = 0;
    // The new folder's id, 0 on failure.
    virtual uint32_t createFolder(const std::string& name, uint32_t parent, uint32_t storage) = 0;
    // Writes the object's bytes to `fd`, which the caller created and closes.
    virtual bool download(uint32_t id, int fd, ProgressFunction progress) = 0;
    // Sends `size` bytes read from `fd` as a new file `name` in `parent` on `storage` and gives
    // the new object's id. Fails (none) when `fd` ends before `size` bytes: a short read never
    // becomes a short file. Reads no further than `size`.
    virtual std::optional<uint32_t> upload(int fd, const std::string& name, uint64_t size, uint32_t storage,
                                           uint32_t parent, ProgressFunction progress) = 0;
};

// The USB side: finding phones, opening one, and telling why one cannot be opened.
class DeviceLayer {
public:
    virtual ~DeviceLayer() = default;

    // Every attached phone, first one first; none when detection itself failed.
    virtual std::optional<std::vector<RawDevice>> detect() = 0;
    // Opens the phone (uncached); null when it cannot be opened.
    virtual std::unique_ptr<Device> open(const RawDevice& raw) = 0;
    // One of the three sentences that explain why the phone could not be opened.
    virtual std::string connectionError(uint16_t vendorId, uint16_t productId) = 0;
    // Drops what detection kept (the raw device list).
    virtual void forgetDetection() = 0;
};

// The simulated phone when PHONEWIRE_SIM names a description, else the real USB layer.
std::unique_ptr<DeviceLayer> makeDeviceLayer();

}  // namespace phonewire
