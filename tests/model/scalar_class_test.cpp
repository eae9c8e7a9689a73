/*
 * Checks classify_plain_scalar against tables of plain YAML scalar texts, grouped by the kind each
 * should yield: null, boolean, integer, wide integer, float or string. A helper turns each
 * ScalarClass into one short outcome string, so a single expected text per row pins both the kind
 * and the value. Integers are printed through a 128-bit decimal writer, so wide values compare
 * exactly. has_leading_zero_digits is checked on its own at the end.
 */
#include "model/scalar_class.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/number_text.h"
#include "test_support.h"

namespace specsplice {
namespace {

// Peels off the lowest digit on each pass and inserts it at the front, so 255 gives "5", "55",
// then "255". The do-while makes zero give "0" rather than an empty string.
std::string decimal(Unsigned128 magnitude) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return digits;
}

// "null", "bool true", "int 5", "int -5", "wide 2^64...", "float 0.5", "string".
std::string outcome(std::string_view text) {
  const ScalarClass c = classify_plain_scalar(text);
  NumberBuffer buffer;
  // Unsigned values print as they are and negative signed ones as "-" plus their magnitude. A
  // signed zero, as from "-0" or "-0x0", gets the prefix "signed " so the table can tell it from
  // the unsigned 0 of "0".
  const auto integer_text = [&] {
    if (!c.is_signed) return decimal(c.unsigned_value);
    if (c.signed_value < 0)
      return "-" + decimal(Unsigned128{0} - static_cast<Unsigned128>(c.signed_value));
    return (c.signed_value == 0 ? std::string("signed ") : std::string()) +
           decimal(static_cast<Unsigned128>(c.signed_value));
  };
  switch (c.kind) {
    case ScalarClass::Kind::Null:
      return "null";
    case ScalarClass::Kind::Boolean:
      return c.boolean ? "bool true" : "bool false";
    case ScalarClass::Kind::Integer:
      return "int " + integer_text();
    case ScalarClass::Kind::WideInteger:
      return "wide " + integer_text();
    case ScalarClass::Kind::Float:
      // Float values go through format_float, so the expected texts follow its layout, e.g. "01e5"
      // gives "float 100000.0" and "1e-400" gives "float 0.0".
      return "float " + std::string(format_float(c.float_value, buffer));
    case ScalarClass::Kind::String:
      return "string";
  }
  // Reached only if kind holds a value outside the six cases above.
  return "?";
}

struct Case {
  std::string text;
  std::string_view expected;
};

class ClassifyPlainScalar : public ::testing::TestWithParam<Case> {};

std::string row_text(const ::testing::TestParamInfo<Case>& info) {
  return testing::row_name(info.index, info.param.text);
}

TEST_P(ClassifyPlainScalar, Classifies) {
  EXPECT_EQ(outcome(GetParam().text), GetParam().expected) << "text: " << GetParam().text;
}

// Null is only the empty text, "~" and "null" in lower case, capitalised or all capitals. Mixed
// case, other words and a leading space all give a string; booleans below follow the same three
// spellings.
INSTANTIATE_TEST_SUITE_P(Nulls, ClassifyPlainScalar,
                         ::testing::Values(Case{"", "null"}, Case{"~", "null"},
                                           Case{"null", "null"}, Case{"Null", "null"},
                                           Case{"NULL", "null"}, Case{"nULL", "string"},
                                           Case{"none", "string"}, Case{"Nil", "string"},
                                           Case{" null", "string"}),
                         row_text);

INSTANTIATE_TEST_SUITE_P(Booleans, ClassifyPlainScalar,
                         ::testing::Values(Case{"true", "bool true"}, Case{"True", "bool true"},
                                           Case{"TRUE", "bool true"}, Case{"false", "bool false"},
                                           Case{"False", "bool false"}, Case{"FALSE", "bool false"},
                                           Case{"yes", "string"}, Case{"on", "string"},
                                           Case{"n", "string"}, Case{"tRUE", "string"}),
                         row_text);

// One optional sign is allowed. Decimals may not have leading zeros, while prefixed digits may
// ("0x00ff"). Prefixes must be the lowercase 0x, 0o or 0b, with at least one digit and no sign or
// underscore after them. Values past 64 bits become wide, e.g. "18446744073709551616", one above
// the unsigned 64-bit maximum, and "-9223372036854775809", one below the signed minimum. Past the
// 128-bit range a decimal falls back to a float, while a hex text becomes a string.
INSTANTIATE_TEST_SUITE_P(
    Integers, ClassifyPlainScalar,
    ::testing::Values(
        Case{"0", "int 0"}, Case{"-0", "int signed 0"}, Case{"+5", "int 5"}, Case{"-5", "int -5"},
        Case{"++5", "string"}, Case{"+-5", "string"}, Case{"--5", "string"}, Case{"00", "string"},
        Case{"007", "string"}, Case{"08", "string"}, Case{"-012", "string"}, Case{"+00", "string"},
        Case{"0x1F", "int 31"}, Case{"0x1f", "int 31"}, Case{"+0x1F", "int 31"},
        Case{"-0x1F", "int -31"}, Case{"0x00ff", "int 255"}, Case{"-0x0", "int signed 0"},
        Case{"0X1F", "string"}, Case{"0x", "string"}, Case{"0x-1", "string"},
        Case{"0x+1", "string"}, Case{"0x_1", "string"}, Case{"0xG", "string"},
        Case{"-0x+1", "string"}, Case{"0o17", "int 15"}, Case{"0o8", "string"},
        Case{"0O17", "string"}, Case{"0b101", "int 5"}, Case{"-0b101", "int -5"},
        Case{"0b2", "string"}, Case{"0B101", "string"}, Case{"1_000", "string"},
        Case{"1,000", "string"}, Case{"1 000", "string"},
        Case{"18446744073709551615", "int 18446744073709551615"},
        Case{"0xFFFFFFFFFFFFFFFF", "int 18446744073709551615"},
        Case{"-9223372036854775808", "int -9223372036854775808"},
        Case{"-0x8000000000000000", "int -9223372036854775808"},
        Case{"18446744073709551616", "wide 18446744073709551616"},
        Case{"0x10000000000000000", "wide 18446744073709551616"},
        Case{"-9223372036854775809", "wide -9223372036854775809"},
        Case{"340282366920938463463374607431768211455",
             "wide 340282366920938463463374607431768211455"},
        Case{"-170141183460469231731687303715884105728",
             "wide -170141183460469231731687303715884105728"},
        Case{"340282366920938463463374607431768211456", "float 3.402823669209385e38"},
        Case{"-170141183460469231731687303715884105729", "float -1.7014118346046923e38"},
        Case{"0x100000000000000000000000000000000", "string"},
        Case{"+18446744073709551616", "wide 18446744073709551616"},
        Case{"-0x8000000000000001", "wide -9223372036854775809"},
        Case{"-0x80000000000000000000000000000000",
             "wide -170141183460469231731687303715884105728"},
        Case{"-0x80000000000000000000000000000001", "string"}, Case{"+", "string"},
        Case{"-", "string"}, Case{"-0x", "string"}, Case{"-0o", "string"}, Case{"+0x", "string"}),
    row_text);

// Leading zeros are allowed here ("00.5"). A point needs a digit on at least one side, and an
// exponent needs digits. ".inf" may take either sign, but ".nan" takes none. A value that
// overflows to infinity, such as "1e400", is a string. One that underflows gives a zero with its
// sign kept, and "4.9e-324" rounds to the smallest denormal, printed "5e-324".
INSTANTIATE_TEST_SUITE_P(
    Floats, ClassifyPlainScalar,
    ::testing::Values(
        Case{"0.5", "float 0.5"}, Case{"00.5", "float 0.5"}, Case{"01e5", "float 100000.0"},
        Case{"1e3", "float 1000.0"}, Case{"1E3", "float 1000.0"}, Case{"1.", "float 1.0"},
        Case{".5", "float 0.5"}, Case{"-.5", "float -0.5"}, Case{"+1.5", "float 1.5"},
        Case{"1e+3", "float 1000.0"}, Case{"1e-3", "float 0.001"}, Case{"1e", "string"},
        Case{"e5", "string"}, Case{".", "string"}, Case{"-.", "string"}, Case{"1.2.3", "string"},
        Case{"+-1.5", "string"}, Case{"-+1.5", "string"}, Case{".inf", "float .inf"},
        Case{".Inf", "float .inf"}, Case{".INF", "float .inf"}, Case{"+.inf", "float .inf"},
        Case{"-.inf", "float -.inf"}, Case{"-.Inf", "float -.inf"}, Case{"-.INF", "float -.inf"},
        Case{".nan", "float .nan"}, Case{".NaN", "float .nan"}, Case{".NAN", "float .nan"},
        Case{".inF", "string"}, Case{"inf", "string"}, Case{"Infinity", "string"},
        Case{"nan", "string"}, Case{"NaN", "string"}, Case{"+.nan", "string"},
        Case{"-.nan", "string"}, Case{"1e400", "string"}, Case{"-1e400", "string"},
        Case{"1" + std::string(309, '0'), "string"}, Case{"1e-400", "float 0.0"},
        Case{"-1e-400", "float -0.0"}, Case{"-0.0", "float -0.0"}, Case{"4.9e-324", "float 5e-324"},
        Case{"0x1p3", "string"}, Case{"1_000.5", "string"}, Case{" 1.5", "string"},
        Case{"1.5 ", "string"}),
    row_text);

// The rows hold it true only where, after an optional sign, the text is two or more digits
// starting with 0, which matches the decimal rows above that classify as strings. "01e5", "0_1"
// and "0x1" hold other characters and are false, so "01e5" can still classify as a float.
TEST(HasLeadingZeroDigits, Cases) {
  for (const char* text : {"00", "007", "08", "-012", "+00"}) {
    EXPECT_TRUE(has_leading_zero_digits(text)) << text;
  }
  for (const char* text : {"0", "-0", "0.5", "0x1", "0_1", "01e5", "", "+", "1"}) {
    EXPECT_FALSE(has_leading_zero_digits(text)) << text;
  }
}

}  // namespace
}  // namespace specsplice
