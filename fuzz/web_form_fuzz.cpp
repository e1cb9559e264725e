// The form encoder: names and values split from the input at zero bytes, taken in pairs, encoded
// one by one and as a whole body; each must decode back to what went in.
#include "fuzz_support.h"
#include "platform/services/web_form.h"

#include <algorithm>
#include <vector>

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~*()").find(static_cast<char>(c)) != std::string_view::npos;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1; // upper-case digits are not what the encoder writes
}

// Decodes one encoded name or value, holding it to the encoding's alphabet on the way.
std::string decode(std::string_view encoded) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c != '%') {
            aula::fuzz::expect(unreserved(static_cast<unsigned char>(c)),
                               "only unreserved bytes are written as they are", encoded);
            out += c;
            continue;
        }
        aula::fuzz::expect(i + 2 < encoded.size(), "a percent sign has two digits", encoded);
        const int hi = hexDigit(encoded[i + 1]), lo = hexDigit(encoded[i + 2]);
        aula::fuzz::expect(hi >= 0 && lo >= 0, "a percent sign has two lower-case hex digits",
                           encoded);
        const auto byte = static_cast<unsigned char>(hi * 16 + lo);
        aula::fuzz::expect(!unreserved(byte), "an unreserved byte is never percent-encoded",
                           encoded);
        out += static_cast<char>(byte);
        i += 2;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == '\0') {
            pieces.emplace_back(input.substr(start, i - start));
            start = i + 1;
        }
    WebForm form;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        fuzz::expect(decode(formEncode(pieces[i])) == pieces[i], "a name decodes back");
        fuzz::expect(decode(formEncode(pieces[i + 1])) == pieces[i + 1], "a value decodes back");
        form.addField(pieces[i], pieces[i + 1]);
    }
    // The body is name=value pairs joined by "&"; both separators are reserved, so splitting at
    // them finds the fields again.
    const std::string body = form.body();
    std::size_t field = 0;
    std::size_t at = 0;
    while (field < form.fields().size()) {
        const std::size_t end = std::min(body.find('&', at), body.size());
        const std::string_view pair = std::string_view(body).substr(at, end - at);
        const std::size_t equals = pair.find('=');
        fuzz::expect(equals != std::string_view::npos, "every pair has an =", body);
        fuzz::expect(decode(pair.substr(0, equals)) == form.fields()[field].first,
                     "the body's names decode back", body);
        fuzz::expect(decode(pair.substr(equals + 1)) == form.fields()[field].second,
                     "the body's values decode back", body);
        ++field;
        at = end + 1;
    }
    fuzz::expect(form.fields().empty() ? body.empty() : at == body.size() + 1,
                 "the body holds nothing after its last pair", body);
    return 0;
}
