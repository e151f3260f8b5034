#pragma once

#include "Device.h"

#include <QString>

// A phone described in a JSON file, so everything above the device layer can be exercised
// without USB. The file is read again whenever it changed on disk and written back (atomically)
// after every change the phone makes, so the phone outlives any one phonewire process.
//
// Description (every key optional):
//   "present": false              no phone attached (default true)
//   "bus", "device", "vendor", "product"   the raw device's USB facts
//   "openFails": true, "owner": text       the phone is detected but cannot be opened;
//                                          `owner` is who holds its MTP interface
//   "friendlyName": text          the device's friendly name (none when absent)
//   "friendlyNameError": true     the friendly-name query leaves an error on the stack
//   "acceptsAnyName": true        rename and mkdir take any name ("/", ".." and "" included)
//   "storages": [{"id", "description", "capacity"}]
//   "objects": [{"id", "storage", "parent" (0 = storage root), "name", "folder", "size",
//                "modified", "width", "height", "created", "thumbnail" (Base64)}]
//   "nextId": the id the next new object gets
//   "backing": folder of file bytes, one file per object id (relative to the description)
//   "chunkBytes": bytes per progress callback of a transfer (default 65536)
//   "openCount": how many times the phone was opened (the phone counts it)
//   "faults": {word: fault} where word is "detect", "storages", "list", "info", "thumb",
//             "get", "put", "mkdir", "rename", "delete" or "move"; a fault holds any of
//             "fail": true, "errors": [texts pushed on the error stack, implies fail],
//             "failAfterBytes": n (transfers), "delayMs": n, "hang": true,
//             "exit": true (the process ends, after failAfterBytes bytes for a transfer),
//             "hangAfterBytes": n (a transfer stops answering once n bytes have gone),
//             "chunkDelayMs": n (a transfer pauses n ms after each chunk),
//             "slowAfterBytes": n (the pauses start once more than n bytes have gone),
//             "garbage": true (a line that is not JSON goes to the reply channel),
//             "times": n (applies to the next n calls, then is removed)
namespace phonewire {

std::unique_ptr<DeviceLayer> makeSimulatedDeviceLayer(const QString& descriptionPath);

}  // namespace phonewire
