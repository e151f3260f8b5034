// libFuzzer harness for the request-line parser that phonewire and the media helper share. Oracle beyond the sanitizers: a line
// is accepted exactly when the independent grammar reads it as a JSON array of strings, with
// the same words; and what the app's writer makes of those words reads back as the same words.

#include "StrictJsonGrammar.h"
#include "wire/RequestLine.h"
#include "wire/WireJson.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "oracle: %s (%zu bytes)\n", what, line.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto words = wire::parseRequestLine(line);
    const auto expected = grammar::Reader(line).stringArray();
    if (words.has_value() != expected.has_value()) fail(words ? "accepted what is not an array of strings" : "refused an array of strings", line);
    if (!words) return 0;
    if (*words != *expected) fail("words differ from the grammar's", line);

    nlohmann::json array = nlohmann::json::array();
    for (const std::string& word : *words) array.push_back(word);
    const std::string written = wire::serialize(array);
    if (written.find('\n') != std::string::npos) fail("a written line holds a line feed", line);
    if (grammar::Reader(written).stringArray() != words) fail("the grammar reads the written line otherwise", line);
    if (wire::parseRequestLine(written) != words) fail("the written line does not read back", line);
    return 0;
}
