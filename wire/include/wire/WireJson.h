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

// Builds the value as BoundedBuilder does, but the value of one member of the top-level object is
// read as strictly and never built: a large member that the reader may not need costs it no more
// than reading its text.
class OmittingBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

public:
    OmittingBuilder(nlohmann::json& result, int maximumDepth, std::string_view leftOut)
        : Base(result, false), maximumDepth(maximumDepth), leftOut(leftOut) {}

    bool start_object(std::size_t size) { return opened() && (skipped > 0 || Base::start_object(size)); }
    bool end_object() { return closed() || Base::end_object(); }
    bool start_array(std::size_t size) { return opened() && (skipped > 0 || Base::start_array(size)); }
    bool end_array() { return closed() || Base::end_array(); }
    bool key(string_t& name) {
        if (skipped > 0) return true;
        if (depth == 1 && name == leftOut) {
            leaving = true;
            return true;
        }
        return Base::key(name);
    }
    bool null() { return leftOutScalar() || Base::null(); }
    bool boolean(bool value) { return leftOutScalar() || Base::boolean(value); }
    bool number_integer(number_integer_t value) { return leftOutScalar() || Base::number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return leftOutScalar() || Base::number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) {
        return leftOutScalar() || Base::number_float(value, text);
    }
    bool string(string_t& value) { return leftOutScalar() || Base::string(value); }
    bool binary(binary_t& value) { return leftOutScalar() || Base::binary(value); }

private:
    // A container opens; false past the depth. It is left out when it is the member's value or
    // lies inside it.
    bool opened() {
        if (++depth > maximumDepth) return false;
        if (skipped > 0 || leaving) {
            ++skipped;
            leaving = false;
        }
        return true;
    }
    // A container closes; true when it was left out.
    bool closed() {
        --depth;
        if (skipped == 0) return false;
        --skipped;
        return true;
    }
    bool leftOutScalar() {
        if (skipped > 0) return true;
        if (!leaving) return false;
        leaving = false;
        return true;
    }

    int maximumDepth;
    std::string_view leftOut;
    int depth = 0;
    int skipped = 0;  // containers open inside the left-out value, itself included
    bool leaving = false;  // the next value is the left-out one
};

// The checks nlohmann leaves out, then its strict reading of the text into `builder`.
template <typename Builder>
bool parseInto(std::string_view text, Builder& builder) {
    // nlohmann skips a byte order mark at the start, and takes a NUL byte for the end of the
    // text, so "[]" followed by NUL and anything at all would pass. JSON allows neither.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return false;
    if (text.find('\0') != std::string_view::npos) return false;
    return nlohmann::json::sax_parse(text.begin(), text.end(), &builder) && !builder.is_errored();
}

}  // namespace detail

// One JSON value, strictly; none for anything that is not exactly one value nested at most
// `maximumDepth` deep, surrounded by nothing but JSON whitespace.
inline std::optional<nlohmann::json> parse(std::string_view text, int maximumDepth) {
    nlohmann::json result;
    detail::BoundedBuilder builder(result, maximumDepth);
    if (!detail::parseInto(text, builder)) return std::nullopt;
    return result;
}

// The same, for text that `parse` takes, but without the member `leftOut` of the top-level
// object: what is left out is checked as strictly, never built.
inline std::optional<nlohmann::json> parseWithout(std::string_view text, int maximumDepth, std::string_view leftOut) {
    nlohmann::json result;
    detail::OmittingBuilder builder(result, maximumDepth, leftOut);
    if (!detail::parseInto(text, builder)) return std::nullopt;
    return result;
}

// Compact text without a line feed. Text that is not valid UTF-8 (a name as a phone reported
// it) goes out with U+FFFD in place of the bad bytes: the line stays valid for the reader.
inline std::string serialize(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace wire
