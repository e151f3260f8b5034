#pragma once

#include "Device.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// One request on the phone: detect, open or reuse the session, run the command, write exactly
// one reply object to standard output.
namespace phonewire {

// Set once when serve mode begins: keeps the phone's session between requests and turns
// progress lines on.
extern bool persistent;

// The answer to a request line longer than the line limit, which is never parsed.
extern const char* const requestTooLongText;

// Runs the request `words` (command word first; none for the storages) and writes its reply
// object, without a line feed. Returns 1 when the reply holds "error", else 0.
int command(const std::vector<std::string>& words);

// Drops the kept session, if any.
void releaseSession();

// The item objects of the storages and of a folder listing.
nlohmann::json storageItem(const StorageEntry& storage);
nlohmann::json folderItem(const ObjectEntry& object);

}  // namespace phonewire
