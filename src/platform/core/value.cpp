/*
 * Names argument kinds and turns a Value into text; toString switches on kind(), so the accessor
 * it calls matches the alternative held and std::get does not throw.
 */
#include "platform/core/value.h"

#include "platform/core/format.h"

namespace aula {

std::string_view argKindName(ArgKind kind) {
    switch (kind) {
    case ArgKind::None:
        return "none";
    case ArgKind::Text:
        return "text";
    case ArgKind::Bool:
        return "bool";
    case ArgKind::Int:
        return "int";
    case ArgKind::Float:
        return "float";
    }
    return "?";
}

std::string Value::toString() const {
    switch (kind()) {
    case ArgKind::None:
        return "";
    case ArgKind::Text:
        return text();
    case ArgKind::Bool:
        return boolean() ? "true" : "false";
    case ArgKind::Int:
        return std::to_string(integer());
    case ArgKind::Float:
        return formatFloat(number());
    }
    // Reached only if kind() yields no listed enumerator, as with a valueless variant.
    return "";
}

} // namespace aula
