/*
 * Turns arbitrary bytes into one printable line and back. A shared loop takes the text one UTF-8
 * sequence at a time, copies what is harmless and writes controls and malformed bytes as escapes.
 * The two public escaping functions differ in whether an ambiguous backslash is doubled. Doubling
 * it is what lets the reverse function tell a written escape from a backslash that was in the
 * text, so the escapes written here and those read there must change together.
 */
#include "platform/core/escape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace aula {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
}

// The length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0 when it does not start with one.
std::size_t sequenceLength(std::string_view text, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        codePoint = lead;
        // 0xc0 and 0xc1 are left out as leads because they could only encode values below 0x80.
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
        min = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
        min = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to `length` bytes.
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: c3 a9 gives 3, then (3 << 6) | 0x29 = 0xe9.
        codePoint = (codePoint << 6) | (byte(i) & 0x3f);
    }
    // The lead byte alone cannot rule these out: e0 80 80 decodes to 0, below its minimum of
    // 0x800, and ed a0 80 decodes to the surrogate 0xd800.
    if (codePoint < min || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return length;
}

bool isControl(std::uint32_t codePoint) {
    return codePoint < 0x20 || codePoint == 0x7f || (codePoint >= 0x80 && codePoint <= 0x9f);
}

bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether a backslash written just before `next` could be read with it as an escape: `next`
// starts with a backslash or a letter, or with something that is itself written as an escape.
bool misreadBefore(std::string_view next) {
    if (next.empty())
        return false;
    const auto first = static_cast<unsigned char>(next[0]);
    if (first == '\\' || isLetter(first))
        return true;
    std::uint32_t codePoint = 0;
    // A newline after the backslash will be written as `\n`, so an undoubled backslash before it
    // would give `\\n`, which reads back as a backslash and the letter n.
    return sequenceLength(next, codePoint) == 0 || isControl(codePoint);
}

enum class Backslashes { Kept, Escaped };

// Every pass removes at least one byte, so the loop ends on any input. With `Kept`, a second run
// changes nothing, because the escapes are themselves printable ASCII.
std::string escape(std::string_view text, Backslashes backslashes) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = sequenceLength(text, codePoint);
        if (length == 0) {
            appendByte(out, static_cast<unsigned char>(text[0]));
            // Only one byte is dropped, so decoding resumes at the very next one and a valid
            // character after a stray byte survives.
            text.remove_prefix(1);
            continue;
        }
        // Only the first of a pair needs doubling: two backslashes at the end of the text become
        // three, read back as one escaped and one plain.
        if (codePoint == '\\' && backslashes == Backslashes::Escaped &&
            misreadBefore(text.substr(1))) {
            out += "\\\\";
        } else if (codePoint == '\n') {
            out += "\\n";
        } else if (codePoint == '\r') {
            out += "\\r";
        } else if (codePoint == '\t') {
            out += "\\t";
        } else if (codePoint < 0x80 && isControl(codePoint)) {
            appendByte(out, static_cast<unsigned char>(codePoint));
        } else if (isControl(codePoint)) {
            out += "\\u00";
            out += kHex[codePoint >> 4];
            out += kHex[codePoint & 0xf];
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of the two hex digits at `at` in `text`, or -1 when there are not two.
int hexPair(std::string_view text, std::size_t at) {
    // Lets callers pass a position at or past the end of the line.
    if (at + 2 > text.size())
        return -1;
    const int high = hexValue(text[at]);
    const int low = hexValue(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

} // namespace

std::string escapeLine(std::string_view text) {
    // Most lines are printable ASCII with no backslash; they are copied without decoding.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7f && byte != '\\';
    });
    return plain ? std::string(text) : escape(text, Backslashes::Escaped);
}

std::string escapeControls(std::string_view text) {
    return escape(text, Backslashes::Kept);
}

std::string unescapeLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t i = 0;
    while (i < line.size()) {
        // A backslash in last place has nothing to combine with and is copied.
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i++];
            continue;
        }
        const char next = line[i + 1];
        if (next == '\\' || next == 'n' || next == 'r' || next == 't') {
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
            i += 2;
            continue;
        }
        if (const int byte = next == 'x' ? hexPair(line, i + 2) : -1; byte >= 0) {
            out += static_cast<char>(byte);
            i += 4;
            continue;
        }
        // `i + 1` is inside the line here, so `i + 2` is at most its size and `substr` cannot
        // throw.
        if (next == 'u' && line.substr(i + 2, 2) == "00") {
            if (const int codePoint = hexPair(line, i + 4); codePoint >= 0) {
                if (codePoint < 0x80) {
                    out += static_cast<char>(codePoint);
                } else {
                    // Two-byte UTF-8: 0x9b becomes c2 9b. `\x9b`, by contrast, gives the single
                    // byte 9b.
                    out += static_cast<char>(0xc0 | (codePoint >> 6));
                    out += static_cast<char>(0x80 | (codePoint & 0x3f));
                }
                i += 6;
                continue;
            }
        }
        // No escape matched, so only the backslash is copied and the next character is read
        // afresh.
        out += line[i++];
    }
    return out;
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace aula
