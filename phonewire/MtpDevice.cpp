/*
 * Carries out the phone interface by calling libmtp and turning its C results into owned C++
 * values. Detection comes first: the layer keeps the raw device list libmtp allocated, and opening
 * looks the wanted phone up in that list, so it finds nothing once the list has been dropped. An
 * opened phone holds one libmtp handle, released in its destructor. Strings, thumbnails and file
 * records handed over by libmtp are copied, then freed within the same call. Uploads bring their
 * own reader, which makes a source that ends early fail the transfer.
 */
#include "MtpDevice.h"

#include "Diagnosis.h"

#include <libmtp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace phonewire {

namespace {

LIBMTP_property_t mtpProperty(Property property) {
    switch (property) {
    case Property::width: return LIBMTP_PROPERTY_Width;
    case Property::height: return LIBMTP_PROPERTY_Height;
    case Property::dateCreated: return LIBMTP_PROPERTY_DateCreated;
    }
    // The cases above cover the whole enum; only a value cast from outside it gets here.
    return LIBMTP_PROPERTY_Width;
}

struct FreeString {
    void operator()(char* text) const { std::free(text); }
};
using MallocedText = std::unique_ptr<char, FreeString>;

struct DestroyFile {
    void operator()(LIBMTP_file_t* file) const { LIBMTP_destroy_file_t(file); }
};
using FileRecord = std::unique_ptr<LIBMTP_file_t, DestroyFile>;

class MtpDevice final : public Device {
public:
    explicit MtpDevice(LIBMTP_mtpdevice_t* device) : device(device) {}
    ~MtpDevice() override { LIBMTP_Release_Device(device); }

    void clearErrors() override { LIBMTP_Clear_Errorstack(device); }

    // Copies the texts, so they outlive a later clearErrors, which frees libmtp's stack.
    std::vector<std::string> errorTexts() override {
        std::vector<std::string> texts;
        for (LIBMTP_error_t* e = LIBMTP_Get_Errorstack(device); e; e = e->next)
            texts.emplace_back(e->error_text ? e->error_text : "");
        return texts;
    }

    std::optional<std::string> friendlyName() override {
        MallocedText name(LIBMTP_Get_Friendlyname(device));
        if (!name) return std::nullopt;
        return std::string(name.get());
    }

    bool readStorages(std::vector<StorageEntry>& storages) override {
        const int result = LIBMTP_Get_Storage(device, LIBMTP_STORAGE_SORTBY_NOTSORTED);
        // Walks the list even when the query returned nonzero: libmtp gives a positive result when
        // it got the storage ids but not their details, so entries can arrive together with false.
        // They are appended; what `storages` held before stays.
        for (LIBMTP_devicestorage_t* s = device->storage; s; s = s->next) {
            StorageEntry entry;
            entry.id = s->id;
            if (s->StorageDescription) entry.description = s->StorageDescription;
            entry.capacity = s->MaxCapacity;
            storages.push_back(entry);
        }
        return result == 0;
    }

    std::vector<ObjectEntry> listFolder(uint32_t storage, uint32_t folder) override {
        std::vector<ObjectEntry> objects;
        LIBMTP_file_t* file = LIBMTP_Get_Files_And_Folders(device, storage, folder);
        while (file) {
            ObjectEntry entry;
            entry.id = file->item_id;
            entry.storage = file->storage_id;
            if (file->filename) entry.name = file->filename;
            entry.folder = file->filetype == LIBMTP_FILETYPE_FOLDER;
            entry.size = file->filesize;
            entry.modified = int64_t(file->modificationdate);
            objects.push_back(std::move(entry));
            // Read the link before destroying the record: the destroy call frees this one record,
            // and its `next` goes with it.
            LIBMTP_file_t* next = file->next;
            LIBMTP_destroy_file_t(file);
            file = next;
        }
        return objects;
    }

    bool moveObject(uint32_t id, uint32_t storage, uint32_t parent) override {
        return LIBMTP_Move_Object(device, id, storage, parent) == 0;
    }

    uint32_t u32Property(uint32_t id, Property property, uint32_t fallback) override {
        return LIBMTP_Get_u32_From_Object(device, id, mtpProperty(property), fallback);
    }

    std::optional<std::string> stringProperty(uint32_t id, Property property) override {
        MallocedText text(LIBMTP_Get_String_From_Object(device, id, mtpProperty(property)));
        if (!text) return std::nullopt;
        return std::string(text.get());
    }

    std::optional<std::vector<unsigned char>> thumbnail(uint32_t id) override {
        unsigned char* data = nullptr;
        unsigned int size = 0;
        const int result = LIBMTP_Get_Thumbnail(device, id, &data, &size);
        // Takes ownership before the checks, so a buffer that came with a failure or a zero size
        // is freed too.
        std::unique_ptr<unsigned char, void (*)(void*)> owned(data, std::free);
        if (result != 0 || !data || size == 0) return std::nullopt;
        return std::vector<unsigned char>(data, data + size);
    }

    bool deleteObject(uint32_t id) override { return LIBMTP_Delete_Object(device, id) == 0; }

    bool rename(uint32_t id, const std::string& name) override {
        // libmtp renames through a file record, not an id, so the metadata is fetched from the
        // phone first.
        FileRecord file(LIBMTP_Get_Filemetadata(device, id));
        if (!file) return false;
        return LIBMTP_Set_File_Name(device, file.get(), name.c_str()) == 0;
    }

    uint32_t createFolder(const std::string& name, uint32_t parent, uint32_t storage) override {
        // libmtp may rewrite the name in place for phones that refuse some characters.
        std::vector<char> writable(name.begin(), name.end());
        writable.push_back('\0');
        return LIBMTP_Create_Folder(device, writable.data(), parent, storage);
    }

    bool download(uint32_t id, int fd, ProgressFunction progress) override {
        return LIBMTP_Get_File_To_File_Descriptor(device, id, fd, progress, nullptr) == 0;
    }

    std::optional<uint32_t> upload(int fd, const std::string& name, uint64_t size, uint32_t storage, uint32_t parent,
                                   ProgressFunction progress) override {
        FileRecord file(LIBMTP_new_file_t());
        if (!file) return std::nullopt;
        // Destroying the record frees its name, so the record needs a malloc copy of its own, not
        // a pointer into `name`.
        file->filename = strdup(name.c_str());
        file->filesize = size;
        file->storage_id = storage;
        file->parent_id = parent;
        file->filetype = LIBMTP_FILETYPE_UNKNOWN;
        // Our own reader: libmtp's descriptor reader passes an early end of file on as a
        // short chunk, and the phone would keep a cut-short file.
        if (LIBMTP_Send_File_From_Handler(device, readExactly, &fd, file.get(), progress, nullptr) != 0)
            return std::nullopt;
        // libmtp writes the new object's id into the record when the send succeeds.
        return file->item_id;
    }

private:
    // Fills one chunk completely or fails it. read may return less than asked: with 1000 wanted,
    // 600 and then 400 give a chunk of 1000, while 600 and then end of file is an error, not a
    // chunk of 600. `source` points at upload's own `fd`, which lives as long as the send.
    static uint16_t readExactly(void*, void* source, uint32_t wanted, unsigned char* data, uint32_t* got) {
        const int fd = *static_cast<int*>(source);
        uint32_t total = 0;
        while (total < wanted) {
            const ssize_t n = ::read(fd, data + total, wanted - total);
            // A signal interrupted the read before any byte arrived, so try again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return LIBMTP_HANDLER_RETURN_ERROR;
            total += uint32_t(n);
        }
        *got = total;
        return LIBMTP_HANDLER_RETURN_OK;
    }

    LIBMTP_mtpdevice_t* device;
};

class MtpDeviceLayer final : public DeviceLayer {
public:
    ~MtpDeviceLayer() override { forgetDetection(); }

    std::optional<std::vector<RawDevice>> detect() override {
        LIBMTP_Init();
        // Detection overwrites the pointer, so a list from an earlier call is freed first.
        forgetDetection();
        const LIBMTP_error_number_t result = LIBMTP_Detect_Raw_Devices(&raw, &rawCount);
        // No phone attached is a normal answer, an empty list; other errors give none.
        if (result == LIBMTP_ERROR_NO_DEVICE_ATTACHED) return std::vector<RawDevice>{};
        if (result != LIBMTP_ERROR_NONE) return std::nullopt;
        std::vector<RawDevice> devices;
        for (int i = 0; i < rawCount; ++i) {
            RawDevice d;
            d.busLocation = raw[i].bus_location;
            d.deviceNumber = raw[i].devnum;
            d.vendorId = raw[i].device_entry.vendor_id;
            d.productId = raw[i].device_entry.product_id;
            devices.push_back(d);
        }
        return devices;
    }

    std::unique_ptr<Device> open(const RawDevice& wanted) override {
        for (int i = 0; i < rawCount; ++i) {
            // Bus and device number tell phones apart; two of the same model share vendor and
            // product ids.
            if (raw[i].bus_location != wanted.busLocation || raw[i].devnum != wanted.deviceNumber)
                continue;
            LIBMTP_mtpdevice_t* device = LIBMTP_Open_Raw_Device_Uncached(&raw[i]);
            if (!device) return nullptr;
            return std::make_unique<MtpDevice>(device);
        }
        return nullptr;
    }

    std::string connectionError(uint16_t vendorId, uint16_t productId) override {
        return diagnosisSentence(mtpInterfaceOwner(vendorId, productId));
    }

    // Resetting both members lets this run repeatedly, as detect and the destructor do: freeing
    // null does nothing, and a zero count keeps open from reading a freed list.
    void forgetDetection() override {
        std::free(raw);
        raw = nullptr;
        rawCount = 0;
    }

private:
    LIBMTP_raw_device_t* raw = nullptr;
    int rawCount = 0;
};

}  // namespace

std::unique_ptr<DeviceLayer> makeMtpDeviceLayer() { return std::make_unique<MtpDeviceLayer>(); }

}  // namespace phonewire
