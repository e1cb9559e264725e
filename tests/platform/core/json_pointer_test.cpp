#include "platform/core/json_fault.h"
#include "platform/core/json_pointer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct KeyCase {
    const char* key;
    const char* pointer; // the key appended to "/top"
};

// "~" is escaped before "/", so that "~1" written in a key does not read back as "/".
const KeyCase kKeyCases[] = {
    {"fields", "/top/fields"}, {"a/b", "/top/a~1b"}, {"~", "/top/~0"},          {"~1", "/top/~01"},
    {"/~", "/top/~1~0"},       {"", "/top/"},        {"añadir", "/top/añadir"},
};

TEST(JsonPointerTest, AppendsKeysEscaped) {
    for (const KeyCase& c : kKeyCases) {
        std::string pointer = "/top";
        aula::appendPointerKey(pointer, c.key);
        EXPECT_EQ(pointer, c.pointer) << "key \"" << c.key << "\"";
        EXPECT_EQ(aula::pointerWithKey("/top", c.key), c.pointer) << "key \"" << c.key << "\"";
    }
}

TEST(JsonPointerTest, BuildsAPointerFromKeysAndIndices) {
    std::string pointer;
    aula::appendPointerKey(pointer, "objects");
    aula::appendPointerIndex(pointer, 0);
    aula::appendPointerKey(pointer, "components");
    aula::appendPointerIndex(pointer, 12);
    EXPECT_EQ(pointer, "/objects/0/components/12");
    EXPECT_EQ(aula::pointerWithKey("", "x/y"), "/x~1y");
}

// The reader of materials and GUI skins names the place of a syntax error with the same pointers.
TEST(JsonPointerTest, SyntaxFaultsNameEscapedKeys) {
    const std::optional<aula::JsonFault> fault = aula::findJsonFault(R"({"a/b": {"~c": [1, ]}})");
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->pointer, "/a~1b/~0c/1");
    EXPECT_EQ(fault->line, 1u);
    EXPECT_EQ(fault->column, 20u);
}

} // namespace
