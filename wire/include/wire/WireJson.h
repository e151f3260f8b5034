#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The JSON of the lines between the app and its helper programs. Both ends read and write every line
// through these two functions, so what one end writes the other reads back unchanged and both
// refuse the same malformed text: RFC 8259 to the letter (valid UTF-8 only, the standard
// escapes only, no raw control characters, surrogate escapes only in pairs, no byte order mark,
// nothing after the value). Qt's own parser is lenient on each of these, and a lenient reader
// turns a hostile name into another name.
namespace wire {

// The longest line either end takes, line feed not counted. Names and paths are far shorter;
// the cap keeps a runaway line from growing a buffer without bound.
inline constexpr std::size_t maximumLineBytes = std::size_t(16) << 20;

// How deep the values of each kind of line nest.
inline constexpr int requestDepth = 1;  // an array of strings
inline constexpr int replyDepth = 3;    // a reply object > "items" > item objects
inline constexpr int itemListDepth = 2; // an array of item objects

namespace detail {

// Builds the value like nlohmann's own parser, but gives up at once on nesting deeper than
// the line can hold, so hostile input cannot build a deep tree first.
class BoundedBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    BoundedBuilder(nlohmann::json& result, int maximumDepth)
        : json_sax_dom_parser(result, false), maximumDepth(maximumDepth) {}

    bool start_object(std::size_t size) {
        return ++depth <= maximumDepth && json_sax_dom_parser::start_object(size);
    }
    bool end_object() {
        --depth;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t size) { return ++depth <= maximumDepth && json_sax_dom_parser::start_array(size); }
    bool end_array() {
        --depth;
        return json_sax_dom_parser::end_array();
    }

private:
    int maximumDepth;
    int depth = 0;
};

}  // namespace detail

// One JSON value, strictly; none for anything that is not exactly one value nested at most
// `maximumDepth` deep, surrounded by nothing but JSON whitespace.
inline std::optional<nlohmann::json> parse(std::string_view text, int maximumDepth) {
    // nlohmann skips a byte order mark at the start, and takes a NUL byte for the end of the
    // text, so "[]" followed by NUL and anything at all would pass. JSON allows neither.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    nlohmann::json result;
    detail::BoundedBuilder builder(result, maximumDepth);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder) || builder.is_errored())
        return std::nullopt;
    return result;
}

// Compact text without a line feed. Text that is not valid UTF-8 (a name as a phone reported
// it) goes out with U+FFFD in place of the bad bytes: the line stays valid for the reader.
inline std::string serialize(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace wire
