#pragma once

#include "phone/PhoneRecords.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

// Writes the description of a simulated phone for phonewire (PHONEWIRE_SIM) and reads back
// what phonewire did to it. Tests and benchmarks build a phone, save() it, install() it in the
// environment (phonewire inherits the program's environment), then talk to it through the
// bridge. Changes reach the file only at save(); reload() reads phonewire's changes, and
// must come first when a phone that phonewire already changed is changed again.
class SimulatedPhoneFixture {
public:
    // The description lives at folder/phone.json and the file bytes in folder/files.
    explicit SimulatedPhoneFixture(const QString& folder);

    QString descriptionPath() const;
    // Points PHONEWIRE_SIM at this phone.
    void install() const;
    // Writes the description atomically.
    void save() const;
    // Reads the description back (phonewire writes it after every change).
    void reload();

    void setFriendlyName(const std::optional<QString>& name);
    void setPresent(bool present);
    // The phone is detected but cannot be opened; `owner` holds its MTP interface.
    void setOpenFailure(const QString& owner);
    // The USB bus location and device number of the phone as detection sees it.
    void setUsbAddress(quint32 bus, quint32 device);
    // Bytes per progress callback of a transfer.
    void setChunkBytes(qint64 bytes);
    // A fault for the next `times` calls of `word` (all calls when times is 0); see
    // phonewire/SimulatedDevice.h for the words and the fault's keys.
    void setFault(const QString& word, QJsonObject fault, int times = 0);
    void clearFaults();
    // Any other top-level key of the description.
    void setValue(const QString& key, const QJsonValue& value);

    // Storage ids follow the usual MTP numbering: 65537, 131073, ...
    quint32 addStorage(const QString& description, quint64 capacity = 64ull << 30);
    // `parent` is a folder id, or phoneRootId (or 0) for the storage's root.
    quint32 addFolder(quint32 storage, quint32 parent, const QString& name, qint64 modified = 1700000000);
    quint32 addFile(quint32 storage, quint32 parent, const QString& name, const QByteArray& contents,
                    qint64 modified = 1700000000);
    // A file of `size` bytes of a repeating pattern, written in blocks (for large files).
    quint32 addFileOfSize(quint32 storage, quint32 parent, const QString& name, qint64 size,
                          qint64 modified = 1700000000);
    // An object that has only a listing entry and no bytes (for listings of many items).
    quint32 addEntry(quint32 storage, quint32 parent, const QString& name, bool folder, quint64 size,
                     qint64 modified = 1700000000);
    void setMedia(quint32 id, std::optional<quint32> width, std::optional<quint32> height,
                  std::optional<QString> created);
    void setThumbnail(quint32 id, const QByteArray& data);

    // What the phone holds now (after reload()).
    std::optional<QJsonObject> object(quint32 id) const;
    // The id of the item called `name` in `parent` (phoneRootId or 0 for the root).
    std::optional<quint32> find(quint32 storage, quint32 parent, const QString& name) const;
    std::vector<QJsonObject> children(quint32 storage, quint32 parent) const;
    QByteArray contents(quint32 id) const;
    QString backingFile(quint32 id) const;
    int openCount() const;

private:
    quint32 addObject(QJsonObject object);

    QString folder;
    QJsonObject description;
    std::vector<QJsonObject> objects;
    quint32 nextId = 1;
};
