/*
 * Builds a URL-encoded form body from fields kept unencoded in the order they were added. Encoding
 * happens in body(), piece by piece, so the "=" and "&" it puts between the pieces stay distinct
 * from the same bytes inside a value.
 */
#include "platform/services/web_form.h"

namespace aula {

namespace {

constexpr std::string_view kReserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";

bool keptAsIs(unsigned char byte) {
    return byte > 0x20 && byte <= 0x7E &&
           kReserved.find(static_cast<char>(byte)) == std::string_view::npos;
}

} // namespace

std::string formEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            out += c;
        } else {
            // The space too: "%20", never a plus sign.
            out += '%';
            // The high half comes first: 0xC3 gives 12 and 3, so "c3". The unsigned byte keeps
            // both indexes within 0..15.
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

void WebForm::addField(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void WebForm::addField(std::string name, std::int32_t value) {
    fields_.emplace_back(std::move(name), std::to_string(value));
}

std::string WebForm::body() const {
    std::string out;
    for (const auto& [name, value] : fields_) {
        // Empty only before the first field, since each field adds at least its "=".
        if (!out.empty())
            out += '&';
        out += formEncode(name);
        out += '=';
        out += formEncode(value);
    }
    return out;
}

} // namespace aula
