// URL-encoded forms: the body of a web request posted as "application/x-www-form-urlencoded".
//
// Names and values are encoded byte by byte from their UTF-8 form. The space becomes "%20" (not a
// plus sign); a byte below 0x20 or above 0x7E, and each of the 25 reserved bytes
//   @ & ; : < > = ? " ' / \ ! # % + $ , { } | ^ [ ] `
// become a percent sign and two lower-case hexadecimal digits; every other byte (letters, digits,
// - . _ ~ * ( )) is written as it is. So "ñ" is "%c3%b1", "@" is "%40" and "+" is "%2b".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aula {

inline constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

// The encoding of one name or value.
std::string formEncode(std::string_view bytes);

class WebForm {
public:
    void addField(std::string name, std::string value);
    // A number is sent as its decimal text.
    void addField(std::string name, std::int32_t value);

    // name=value pairs in the order added, joined by "&", with nothing before or after.
    std::string body() const;
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

} // namespace aula
