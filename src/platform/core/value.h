// The argument of an operation called by name: none, or one text, bool, 32-bit int or float.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace aula {

enum class ArgKind { None, Text, Bool, Int, Float };

std::string_view argKindName(ArgKind kind);

class Value {
public:
    Value() = default;
    Value(std::string text) : v_(std::move(text)) {}
    Value(const char* text) : v_(std::string(text)) {}
    Value(bool b) : v_(b) {}
    Value(std::int32_t i) : v_(i) {}
    Value(float f) : v_(f) {}

    ArgKind kind() const { return static_cast<ArgKind>(v_.index()); }
    const std::string& text() const { return std::get<std::string>(v_); }
    bool boolean() const { return std::get<bool>(v_); }
    std::int32_t integer() const { return std::get<std::int32_t>(v_); }
    float number() const { return std::get<float>(v_); }

    // The value as the transcript and error messages print it (floats in shortest form).
    std::string toString() const;
    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, std::string, bool, std::int32_t, float> v_;
};

} // namespace aula
