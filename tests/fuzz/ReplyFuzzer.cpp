// libFuzzer harness for the app's reply decoder. Oracles beyond the sanitizers:
// - a line the decoder accepts is one JSON object by the independent grammar, nested no deeper
//   than a reply can be;
// - every line phonewire writes decodes in the app, with the values phonewire meant: replies
//   built by phonewire's own item writers from fuzzed facts (any bytes as names, any 32- and
//   64-bit numbers), and progress lines for any byte counts.

#include "Command.h"
#include "Progress.h"
#include "StrictJsonGrammar.h"
#include "phone/PhoneRecords.h"
#include "wire/WireJson.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The abort makes libFuzzer stop and keep the input as a crash, so a broken oracle is reported
// like a sanitizer error.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "oracle: %s\n", what);
    std::abort();
}

// Only acceptance is judged here: a refused line returns at once, even if it was good JSON. That
// the decoder takes the lines it must take is left to the two written-line checks below.
void checkRawLine(std::string_view line) {
    const auto reply = PhoneReply::fromLine(QByteArray(line.data(), qsizetype(line.size())));
    if (!reply) return;
    grammar::Reader reader(line);
    if (!reader.document(wire::replyDepth)) fail("decoded a line that is not strict JSON");
    // The grammar has already passed the whole line, so its first character after JSON whitespace
    // settles the kind of value: "{" can only open an object.
    std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || line[first] != '{') fail("decoded a line that is not an object");
    // Written as a negated range so that NaN fails too; "less than 0 or greater than 1" would let
    // it through.
    if (reply->progress && !(*reply->progress >= 0.0 && *reply->progress <= 1.0)) fail("progress outside 0...1");
}

// The name as the app must show it: the bytes themselves when they are UTF-8, else something.
void checkName(const QString& decoded, const std::string& bytes, const char* fallback) {
    // Three cases: empty bytes must give the fallback, valid UTF-8 must come back byte for byte,
    // and other bytes may decode to any text.
    if (bytes.empty()) {
        if (decoded != QString::fromLatin1(fallback)) fail("an empty name did not become the fallback");
    } else if (grammar::Reader::validUtf8(bytes) && decoded.toStdString() != bytes) {
        fail("a UTF-8 name changed on the way");
    }
}

// Builds one reply of a single kind, folder items or storage items, and keeps the facts in the
// same order as the items, so that index i matches on both sides after decoding.
void checkWrittenReply(FuzzedDataProvider& facts) {
    std::vector<phonewire::ObjectEntry> objects;
    std::vector<phonewire::StorageEntry> storages;
    nlohmann::json items = nlohmann::json::array();
    const bool listing = facts.ConsumeBool();
    const int count = facts.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        if (listing) {
            phonewire::ObjectEntry object;
            object.id = facts.ConsumeIntegral<uint32_t>();
            object.storage = facts.ConsumeIntegral<uint32_t>();
            object.name = facts.ConsumeRandomLengthString(64);
            object.folder = facts.ConsumeBool();
            object.size = facts.ConsumeIntegral<uint64_t>();
            object.modified = facts.ConsumeIntegral<int64_t>();
            items.push_back(phonewire::folderItem(object));
            objects.push_back(object);
        } else {
            phonewire::StorageEntry storage;
            storage.id = facts.ConsumeIntegral<uint32_t>();
            storage.description = facts.ConsumeRandomLengthString(64);
            storage.capacity = facts.ConsumeIntegral<uint64_t>();
            items.push_back(phonewire::storageItem(storage));
            storages.push_back(storage);
        }
    }
    const std::string friendly = facts.ConsumeRandomLengthString(64);
    nlohmann::json reply{{"name", friendly}, {"items", items}};
    const uint32_t made = facts.ConsumeIntegral<uint32_t>();
    if (facts.ConsumeBool()) reply["id"] = made;
    if (facts.ConsumeBool()) reply["error"] = facts.ConsumeRandomLengthString(64);

    const std::string line = wire::serialize(reply);
    if (line.find('\n') != std::string::npos) fail("phonewire wrote a line feed inside a reply");
    // Lines over the limit are not held to the round trip, but they have already had to pass the
    // line feed check.
    if (line.size() > wire::maximumLineBytes) return;
    const auto decoded = PhoneReply::fromLine(QByteArray::fromStdString(line));
    if (!decoded) fail("a reply phonewire writes does not decode");
    // With a count of 0 the reply still carries an empty array, and the decoder must return an
    // empty list rather than no list.
    if (!decoded->items || decoded->items->size() != count) fail("items were lost");
    if (reply.contains("id") && decoded->id != made) fail("the new folder's id changed");
    for (int i = 0; i < count; ++i) {
        const PhoneItem& item = decoded->items->at(i);
        if (listing) {
            const phonewire::ObjectEntry& object = objects[std::size_t(i)];
            // The time is a 64-bit integer here but a double in the app, so the expected value is
            // rounded the same way: 9007199254740993 is compared as 9007199254740992.
            if (item.id != object.id || item.storage != object.storage || item.folder != object.folder ||
                item.size != object.size || item.modified != double(object.modified))
                fail("a listed item changed on the way");
            checkName(item.name, *object.name, "Unnamed");
        } else {
            const phonewire::StorageEntry& storage = storages[std::size_t(i)];
            // A storage must appear as a folder with the root id and no modified time; its
            // capacity travels as the size.
            if (item.id != phonewire::storageRootId || item.storage != storage.id || !item.folder ||
                item.size != storage.capacity || item.modified)
                fail("a storage changed on the way");
            checkName(item.name, *storage.description, "Storage");
        }
    }
}

void checkProgressLines(FuzzedDataProvider& facts) {
    int fds[2];
    // One thread both writes and reads the pipe, so a blocking write to a full pipe would hang the
    // fuzzer.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    phonewire::progressOut = fds[1];
    // This state outlives a single input, so it is reset to keep each run reproducible from its
    // own bytes.
    phonewire::lastProgress = -1.0;
    for (int calls = facts.ConsumeIntegralInRange(1, 8); calls > 0; --calls) {
        const uint64_t total = facts.ConsumeIntegral<uint64_t>();
        // Equal counts would hardly ever come up by chance, so a coin flip forces the finished
        // case. Otherwise sent may exceed total, and either may be 0.
        const uint64_t sent = facts.ConsumeBool() ? total : facts.ConsumeIntegral<uint64_t>();
        phonewire::transferProgress(sent, total, nullptr);
    }
    // Cleared before the close, so the writer never holds a descriptor number that the system may
    // hand out again.
    phonewire::progressOut = -1;
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
    ::close(fds[0]);
    std::size_t start = 0;
    // Empty output passes, as no line is demanded for a call. For 20 bytes ending in their only
    // line feed, feed is 19, bytes 0 to 18 are decoded, and start becomes 20, which ends the loop.
    while (start < out.size()) {
        const std::size_t feed = out.find('\n', start);
        if (feed == std::string::npos) fail("a progress line without its line feed");
        const auto decoded = PhoneReply::fromLine(QByteArray::fromStdString(out.substr(start, feed - start)));
        if (!decoded || !decoded->progress) fail("a progress line phonewire writes does not decode");
        start = feed + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input is tried whole as a raw line first; the same bytes then serve again as facts for
    // one of the written-line checks.
    checkRawLine(std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzedDataProvider facts(data, size);
    if (facts.ConsumeBool()) checkWrittenReply(facts);
    else checkProgressLines(facts);
    return 0;
}
