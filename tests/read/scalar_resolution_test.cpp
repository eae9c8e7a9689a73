#include "read/scalar_resolution.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace specsplice {
namespace {

struct Case {
  std::string_view tag;
  std::string_view text;
  std::string_view expected;
};

class CoreTag : public ::testing::TestWithParam<Case> {};

TEST_P(CoreTag, Resolves) {
  Result<YamlNode> node = resolve_core_tagged_scalar(GetParam().tag, GetParam().text);
  const std::string got = node ? testing::describe(*node) : "error: " + node.error().message_text();
  EXPECT_EQ(got, GetParam().expected) << GetParam().tag << " " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoreTag,
    ::testing::Values(
        Case{kBoolTag, "true", "true"}, Case{kBoolTag, "FALSE", "false"},
        Case{kBoolTag, "yes", R"(error: invalid value: string "yes", expected a boolean)"},
        Case{kIntTag, "0x2A", "42"}, Case{kIntTag, "-0", "0"}, Case{kIntTag, "-7", "-7"},
        Case{kIntTag, "abc", R"(error: invalid value: string "abc", expected an integer)"},
        Case{kIntTag, "012", R"(error: invalid value: string "012", expected an integer)"},
        Case{kIntTag, "1.5", R"(error: invalid value: string "1.5", expected an integer)"},
        Case{kIntTag, "340282366920938463463374607431768211455",
             "error: invalid type: integer `340282366920938463463374607431768211455` as u128, "
             "expected any YAML value"},
        Case{kIntTag, "-170141183460469231731687303715884105728",
             "error: invalid type: integer `-170141183460469231731687303715884105728` as i128, "
             "expected any YAML value"},
        Case{kFloatTag, "7", "7.0f"}, Case{kFloatTag, "012", "12.0f"},
        Case{kFloatTag, ".inf", ".inff"}, Case{kFloatTag, "-.inf", "-.inff"},
        Case{kFloatTag, "inf", R"(error: invalid value: string "inf", expected a float)"},
        Case{kFloatTag, "1e400", R"(error: invalid value: string "1e400", expected a float)"},
        Case{kNullTag, "~", "null"}, Case{kNullTag, "NULL", "null"},
        Case{kNullTag, "", R"(error: invalid value: string "", expected null)"},
        Case{kNullTag, "none", R"(error: invalid value: string "none", expected null)"}),
    [](const auto& param_info) {
      const std::string_view tag = param_info.param.tag;
      return testing::row_name(param_info.index, std::string(tag.substr(tag.rfind(':') + 1)) + " " +
                                                     std::string(param_info.param.text));
    });

}  // namespace
}  // namespace specsplice
