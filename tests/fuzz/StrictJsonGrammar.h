/*
 * Reads JSON in one pass by recursive descent: each parsing method starts at the shared cursor
 * `at` and moves it past what it matched. A false or empty result rejects the text and leaves the
 * cursor where it stopped, since nothing backtracks. document() and stringArray() are the entry
 * points; both demand that the cursor end at the end of the text, and neither rewinds it, so a
 * Reader is good for one call. One routine, string(), checks strings and, given a destination,
 * decodes them to UTF-8.
 */
#pragma once

// An RFC 8259 recogniser written apart from the JSON library the program uses, as the fuzzers'
// oracle: whatever the program accepts must be JSON by this reading, and where the program
// reads an array of strings the two must agree on every string.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grammar {

// Holds a view, not a copy: the caller's bytes must outlive the Reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text(text) {}

    // One whole value with only whitespace around it, nested at most `maximumDepth` deep.
    bool document(int maximumDepth) {
        // Only objects and arrays count towards the depth. With a limit of 1, `[1]` passes, but in
        // `[[1]]` the inner array arrives with depth 2 and is refused; a limit of 0 leaves only
        // scalars.
        limit = maximumDepth;
        skipSpace();
        if (!value(0)) return false;
        skipSpace();
        return at == text.size();
    }

    // ws "[" ws [ string *( ws "," ws string ) ] ws "]" ws, and the decoded strings.
    std::optional<std::vector<std::string>> stringArray() {
        std::vector<std::string> words;
        skipSpace();
        if (!take('[')) return std::nullopt;
        skipSpace();
        // The empty array is settled before the loop, so that after a comma a string is required:
        // `["a",]` fails at the bracket.
        if (!take(']')) {
            for (;;) {
                std::string word;
                if (!string(&word)) return std::nullopt;
                words.push_back(std::move(word));
                skipSpace();
                if (take(']')) break;
                if (!take(',')) return std::nullopt;
                skipSpace();
            }
        }
        skipSpace();
        if (at != text.size()) return std::nullopt;
        return words;
    }

    // Valid UTF-8 by the strict definition: shortest forms only, no surrogates, at most U+10FFFF.
    static bool validUtf8(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            // A valid sequence is at least one byte long, so the loop always advances.
            const auto length = sequence(bytes, i);
            if (!length) return false;
            i += *length;
        }
        return true;
    }

private:
    bool more() const { return at < text.size(); }
    // Needs more() to hold. The cast keeps bytes from 0x80 up from turning negative where char is
    // signed, which string() would take for control characters.
    unsigned char peek() const { return static_cast<unsigned char>(text[at]); }
    bool take(char c) {
        if (more() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    void skipSpace() {
        while (more() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    bool literal(std::string_view word) {
        // substr() shortens itself at the end of the text, so a cut-off word such as `tru`
        // compares unequal instead of being read past the end.
        if (text.substr(at, word.size()) != word) return false;
        at += word.size();
        return true;
    }

    bool value(int depth) {
        if (!more()) return false;
        switch (text[at]) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return string(nullptr);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number();
        }
    }

    bool object(int depth) {
        if (depth > limit) return false;
        // value() has already seen the brace, so it is stepped over unchecked.
        ++at;
        skipSpace();
        if (take('}')) return true;
        for (;;) {
            // Names are checked but not kept, so duplicate names are accepted.
            if (!string(nullptr)) return false;
            skipSpace();
            if (!take(':')) return false;
            skipSpace();
            if (!value(depth)) return false;
            skipSpace();
            if (take('}')) return true;
            if (!take(',')) return false;
            skipSpace();
        }
    }

    bool array(int depth) {
        if (depth > limit) return false;
        ++at;
        skipSpace();
        if (take(']')) return true;
        for (;;) {
            if (!value(depth)) return false;
            skipSpace();
            if (take(']')) return true;
            if (!take(',')) return false;
            skipSpace();
        }
    }

    bool digits() {
        const std::size_t start = at;
        while (more() && peek() >= '0' && peek() <= '9') ++at;
        return at > start;
    }

    bool number() {
        take('-');
        // Nothing may follow a leading zero in the integer part. For `01` this succeeds after the
        // `0`, and the caller rejects the text on meeting the `1`.
        if (take('0')) {
        } else if (more() && peek() >= '1' && peek() <= '9') {
            digits();
        } else {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (more() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            // Takes one sign at most: in `1e+-5` the minus is left for digits(), which fails on
            // it.
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return true;
    }

    std::optional<unsigned> hex4() {
        // The cursor never passes the end, so the subtraction cannot wrap.
        if (text.size() - at < 4) return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at + i];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= unsigned(c - 'A' + 10);
            else return std::nullopt;
        }
        at += 4;
        return value;
    }

    // Expects a code point string() has already cleared: no surrogate, at most 0x10FFFF. For
    // example 0xE9 becomes the bytes C3 A9.
    static void append(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Length of the UTF-8 sequence at `i`, none when it is not a valid one.
    static std::optional<std::size_t> sequence(std::string_view bytes, std::size_t i) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        unsigned code = 0;
        if (lead < 0x80) return 1;
        // C0 and C1 could only start overlong forms, and leads above F4 only codes past U+10FFFF.
        // Stray continuation bytes, 80 to BF, are refused here too.
        if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
        else return std::nullopt;
        if (bytes.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // E0 9F BF decodes to 0x7FF, which fits in two bytes, so it is refused. Two-byte forms
        // need no such test, as C2 already starts at 0x80.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return std::nullopt;
        // Catches what the lead byte alone cannot: ED A0 80 gives 0xD800, and F4 90 80 80 gives
        // 0x110000.
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
        return length;
    }

    // On failure `out` may hold the part decoded so far; stringArray() drops it.
    bool string(std::string* out) {
        if (!take('"')) return false;
        for (;;) {
            if (!more()) return false;
            const unsigned char c = peek();
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++at;
                if (!more()) return false;
                const char e = text[at++];
                unsigned code = 0;
                switch (e) {
                case '"': code = '"'; break;
                case '\\': code = '\\'; break;
                case '/': code = '/'; break;
                case 'b': code = '\b'; break;
                case 'f': code = '\f'; break;
                case 'n': code = '\n'; break;
                case 'r': code = '\r'; break;
                case 't': code = '\t'; break;
                case 'u': {
                    const auto first = hex4();
                    if (!first) return false;
                    code = *first;
                    // A low surrogate is legal only as the second half of a pair, which is
                    // consumed below.
                    if (code >= 0xDC00 && code <= 0xDFFF) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (!literal("\\u")) return false;
                        const auto second = hex4();
                        if (!second || *second < 0xDC00 || *second > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
                    }
                    break;
                }
                default: return false;
                }
                if (out) append(*out, code);
                continue;
            }
            // Unescaped text must itself be valid UTF-8 and is copied byte for byte.
            const auto length = sequence(text, at);
            if (!length) return false;
            if (out) out->append(text.substr(at, *length));
            at += *length;
        }
    }

    std::string_view text;
    std::size_t at = 0;
    // Set by document() alone; stringArray() cannot nest and does not use it.
    int limit = 0;
};

}  // namespace grammar
