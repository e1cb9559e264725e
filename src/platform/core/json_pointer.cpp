#include "platform/core/json_pointer.h"

#include <nlohmann/json.hpp>

namespace aula {

void appendPointerKey(std::string& pointer, std::string_view key) {
    // A pointer of one token, which nlohmann writes out with that token escaped.
    pointer += (nlohmann::json::json_pointer() / std::string(key)).to_string();
}

void appendPointerIndex(std::string& pointer, std::size_t index) {
    pointer += '/';
    pointer += std::to_string(index);
}

std::string pointerWithKey(std::string_view pointer, std::string_view key) {
    std::string out(pointer);
    appendPointerKey(out, key);
    return out;
}

} // namespace aula
