/*
 * Checks that format_float writes the shortest decimal digits that read_float turns back into the
 * same double, in a layout that never classifies as an integer. It also checks that format_integer
 * covers the ends of both 64-bit ranges. Each call writes into a NumberBuffer that the test
 * declares first.
 */
#include "model/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "model/scalar_class.h"
#include "test_support.h"

namespace specsplice {
namespace {

struct FloatCase {
  double value;
  std::string_view text;
};

class FormatFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloat, LaysOutShortestDigitsAndReadsBack) {
  NumberBuffer buffer;
  const std::string_view text = format_float(GetParam().value, buffer);
  EXPECT_EQ(text, GetParam().text);
  const auto back = read_float(text);
  ASSERT_TRUE(back.has_value()) << text;
  if (std::isnan(GetParam().value)) {
    EXPECT_TRUE(std::isnan(*back));
  } else {
    // Compared bit for bit so that -0.0 and 0.0 count as different; NaNs need only stay NaN, as
    // the sign of -NaN is dropped and both give ".nan".
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(GetParam().value));
  }
  // A whole value keeps ".0", as in "100.0", so that it never reads back as an integer scalar.
  EXPECT_NE(classify_plain_scalar(text).kind, ScalarClass::Kind::Integer) << text;
}

// The rows fix the layout: plain digits for decimal exponents -5 through 15 ("0.00001",
// "1000000000000000.0"), exponent form outside that ("1e-6", "1e16"). The exponent form has no
// plus sign, no leading zeros and no ".0". Infinities and NaN use YAML's ".inf", "-.inf" and
// ".nan".
INSTANTIATE_TEST_SUITE_P(
    Table, FormatFloat,
    ::testing::Values(
        FloatCase{1.0, "1.0"}, FloatCase{-2.5, "-2.5"}, FloatCase{100.0, "100.0"},
        FloatCase{0.1, "0.1"}, FloatCase{1234.5678, "1234.5678"},
        FloatCase{2.0 / 3.0, "0.6666666666666666"}, FloatCase{1e15, "1000000000000000.0"},
        FloatCase{9007199254740992.0, "9007199254740992.0"}, FloatCase{1e16, "1e16"},
        FloatCase{1.5e16, "1.5e16"}, FloatCase{18014398509481984.0, "1.8014398509481984e16"},
        FloatCase{1e-4, "0.0001"}, FloatCase{1e-5, "0.00001"}, FloatCase{1.5e-5, "0.000015"},
        FloatCase{1e-6, "1e-6"}, FloatCase{1.5e-6, "1.5e-6"}, FloatCase{3e100, "3e100"},
        FloatCase{std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        FloatCase{std::numeric_limits<double>::denorm_min(), "5e-324"},
        FloatCase{-std::numeric_limits<double>::denorm_min(), "-5e-324"},
        FloatCase{-2.2250738585072014e-308, "-2.2250738585072014e-308"}, FloatCase{0.0, "0.0"},
        FloatCase{-0.0, "-0.0"}, FloatCase{std::numeric_limits<double>::infinity(), ".inf"},
        FloatCase{-std::numeric_limits<double>::infinity(), "-.inf"},
        FloatCase{std::numeric_limits<double>::quiet_NaN(), ".nan"},
        FloatCase{-std::numeric_limits<double>::quiet_NaN(), ".nan"}),
    [](const auto& param_info) {
      return testing::row_name(param_info.index, param_info.param.text);
    });

// The unsigned and signed overloads share one buffer. The most negative int64 must come out whole,
// though its magnitude has no positive int64.
TEST(FormatInteger, Extremes) {
  NumberBuffer buffer;
  EXPECT_EQ(format_integer(std::uint64_t{0}, buffer), "0");
  EXPECT_EQ(format_integer(std::numeric_limits<std::uint64_t>::max(), buffer),
            "18446744073709551615");
  EXPECT_EQ(format_integer(std::int64_t{-1}, buffer), "-1");
  EXPECT_EQ(format_integer(std::numeric_limits<std::int64_t>::min(), buffer),
            "-9223372036854775808");
}

}  // namespace
}  // namespace specsplice
