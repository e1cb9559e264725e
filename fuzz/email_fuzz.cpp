// The e-mail address matcher: the registration form's pattern over the app's regular expressions.
#include "fuzz_support.h"
#include "platform/services/regex.h"
#include "registration/enviar_correo.h"

namespace {

// Whether `text` is well-formed UTF-8 of scalar values (no surrogate, nothing overlong, nothing
// above U+10FFFF): what the matcher promises to refuse as InvalidText when it is not.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    static const Result<Regex> email = Regex::compile(enviar_correo::MatchEmailPattern);
    fuzz::expect(email.ok(), "the registration form's pattern compiles", email.message());
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const MatchOutcome outcome = email.value().search(text);
    fuzz::expect((outcome == MatchOutcome::InvalidText) == !validUtf8(text),
                 "exactly the texts that are not UTF-8 are refused as such");
    fuzz::expect(enviar_correo::validateEmail(text) == (outcome == MatchOutcome::Match),
                 "the form accepts exactly the addresses the pattern matches");
    // The pattern is anchored at both ends around an "@".
    if (outcome == MatchOutcome::Match)
        fuzz::expect(text.find('@') != std::string_view::npos, "a matched address has an @");
    return 0;
}
