#include "platform/core/json_fault.h"

#include "platform/core/json_pointer.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace aula {
namespace {

using Json = nlohmann::json;

// nlohmann's overflow of a number, "number overflow parsing '1e999'".
constexpr int kNumberOverflow = 406;

// A SAX handler that builds nothing: it follows the containers being read, so that the place of a
// failure can be told as a JSON pointer, and keeps the failure.
class FaultFinder {
public:
    using string_t = Json::string_t;

    explicit FaultFinder(std::string_view text) : text_(text) {}

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(Json::number_integer_t) { return value(); }
    bool number_unsigned(Json::number_unsigned_t) { return value(); }
    bool number_float(Json::number_float_t, const string_t&) { return value(); }
    bool string(string_t&) { return value(); }
    bool binary(Json::binary_t&) { return value(); }
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& name) {
        levels_.back().key = name;
        levels_.back().keyRead = true;
        return true;
    }

    bool parse_error(std::size_t position, const std::string& lastToken, const Json::exception& e) {
        JsonFault fault;
        fault.pointer = pointer();
        // `position` counts the characters read, the last of them where the parser stopped; an
        // overflowing number is placed at its first digit.
        std::size_t at = position == 0 ? 0 : position - 1;
        if (e.id == kNumberOverflow) {
            fault.hugeNumber = lastToken;
            const std::size_t start = text_.rfind(lastToken, at);
            if (start != std::string_view::npos)
                at = start;
        }
        at = std::min(at, text_.size());
        for (std::size_t i = 0; i < at; ++i) {
            if (text_[i] == '\n') {
                ++fault.line;
                fault.column = 1;
            } else if ((static_cast<unsigned char>(text_[i]) & 0xc0) != 0x80) {
                // Columns count characters, as in scene files: UTF-8 continuation bytes add none.
                ++fault.column;
            }
        }
        fault.reason = parseErrorReason(e.what());
        fault_ = std::move(fault);
        return false;
    }

    std::optional<JsonFault>& fault() { return fault_; }

private:
    struct Level {
        bool array = false;
        std::size_t elements = 0; // finished, in an array
        std::string key;          // the last key read, in an object
        bool keyRead = false;     // whether that key's value is being read
    };

    bool value() {
        if (!levels_.empty()) {
            Level& l = levels_.back();
            ++l.elements;
            l.keyRead = false;
        }
        return true;
    }
    bool open(bool array) {
        levels_.push_back({array, 0, {}, false});
        return true;
    }
    bool close() {
        levels_.pop_back();
        return value();
    }

    std::string pointer() const {
        std::string out;
        for (const Level& l : levels_) {
            if (l.array)
                appendPointerIndex(out, l.elements);
            else if (l.keyRead)
                appendPointerKey(out, l.key);
            else
                break;
        }
        return out;
    }

    std::string_view text_;
    std::vector<Level> levels_;
    std::optional<JsonFault> fault_;
};

} // namespace

std::optional<JsonFault> findJsonFault(std::string_view text) {
    FaultFinder finder(text);
    if (Json::sax_parse(text.begin(), text.end(), &finder))
        return std::nullopt;
    if (!finder.fault())
        finder.fault() = JsonFault{1, 1, "", std::nullopt, "the text could not be parsed"};
    return std::move(finder.fault());
}

std::string parseErrorReason(const std::string& message) {
    std::string out = message;
    if (std::size_t bracket = out.find("] ");
        out.rfind("[json.exception", 0) == 0 && bracket != std::string::npos)
        out.erase(0, bracket + 2);
    if (out.rfind("parse error", 0) == 0)
        if (std::size_t colon = out.find(": "); colon != std::string::npos)
            out.erase(0, colon + 2);
    return out;
}

} // namespace aula
