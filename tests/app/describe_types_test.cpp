// `--describe-types` makes a sample of every registered type to read its constructor values.
#include "app/inspect.h"
#include "app/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace aula::test {
namespace {

TEST(DescribeTypes, ListsEveryRegisteredTypeAsValidJson) {
    // No asset folder is named and no build is loaded: the type registry is filled by making the
    // runtime.
    Runtime runtime(RuntimeOptions{});
    const std::string text = describeTypes(runtime.types);
    // Text that is not valid JSON makes parse throw, which fails the test here.
    const nlohmann::json doc = nlohmann::json::parse(text);
    // Without equal counts the loop below could pass on a short or empty list.
    ASSERT_EQ(doc["types"].size(), runtime.types.types().size());
    for (const auto& type : doc["types"]) {
        SCOPED_TRACE(type["name"].get<std::string>());
        for (const auto& field : type["fields"]) {
            EXPECT_TRUE(field.contains("name") && field.contains("kind") &&
                        field.contains("access"));
            EXPECT_TRUE(field.contains("default"));
        }
        for (const auto& op : type["operations"])
            EXPECT_TRUE(op.contains("name") && op.contains("argument"));
    }
}

} // namespace
} // namespace aula::test
