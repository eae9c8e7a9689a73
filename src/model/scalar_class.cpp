/*
 * Decides whether a plain scalar's text reads as null, boolean, integer, float or string, trying
 * each in that order and keeping the first reading that fits. Integers go through four attempts,
 * unsigned then negative, first within 64 bits and then within 128, and take decimal or 0x, 0o and
 * 0b digits. The digit readers share one overflow-checked accumulator, bounded by a limit that
 * depends on width and sign. Floats must match a strict decimal form before std::from_chars
 * converts them, and strtod_l takes over on out-of-range text. Text with redundant leading zeros
 * is neither integer nor float, so it stays a string.
 */
#include "model/scalar_class.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace specsplice {

namespace {

constexpr Unsigned128 kMaxUnsigned64 = std::numeric_limits<std::uint64_t>::max();
constexpr Unsigned128 kMaxUnsigned128 = ~Unsigned128{0};
// A negative run may reach these magnitudes and a positive signed run one less, which is the two's
// complement range of each width.
constexpr Unsigned128 kSignedLimit64 = Unsigned128{1} << 63;    // |INT64_MIN|
constexpr Unsigned128 kSignedLimit128 = Unsigned128{1} << 127;  // |INT128_MIN|

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but 0-9, a-f or A-F, and for a digit not below base: '8' in base 8 and 'a'
// in base 10 both give -1.
int digit_value(char c, int base) {
  int value;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else {
    return -1;
  }
  return value < base ? value : -1;
}

// The magnitude of one or more digits of `base`, or nothing when a character
// is not such a digit or the magnitude exceeds `limit`.
std::optional<Unsigned128> read_magnitude(std::string_view digits, int base, Unsigned128 limit) {
  if (digits.empty()) return std::nullopt;
  Unsigned128 value = 0;
  for (const char c : digits) {
    const int digit = digit_value(c, base);
    if (digit < 0) return std::nullopt;
    // The check comes before the multiply, so value never passes limit and the 128-bit arithmetic
    // never wraps. With limit 2^64-1 and value 1844674407370955161, a last digit 5 passes because
    // (limit-5)/10 equals value, giving 2^64-1. A last digit 6 fails because (limit-6)/10 is one
    // less than value.
    if (value > (limit - static_cast<unsigned>(digit)) / static_cast<unsigned>(base)) {
      return std::nullopt;
    }
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  return value;
}

// An unsigned digit run: an optional "+", then digits.
std::optional<Unsigned128> unsigned_run(std::string_view text, int base, IntegerWidth width) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return read_magnitude(text, base,
                        width == IntegerWidth::Bits64 ? kMaxUnsigned64 : kMaxUnsigned128);
}

// A signed digit run: an optional "+" or "-", then digits.
std::optional<Signed128> signed_run(std::string_view text, int base, IntegerWidth width) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const Unsigned128 limit = width == IntegerWidth::Bits64 ? kSignedLimit64 : kSignedLimit128;
  // A negative run may reach the full limit and a positive one stops one short. In 64 bits,
  // "-9223372036854775808" reads but "9223372036854775808" does not.
  const auto magnitude = read_magnitude(text, base, negative ? limit : limit - 1);
  if (!magnitude) return std::nullopt;
  if (!negative) return static_cast<Signed128>(*magnitude);
  // Two's complement negation of the magnitude, valid down to the minimum.
  return static_cast<Signed128>(Unsigned128{0} - *magnitude);
}

struct Prefix {
  std::string_view text;
  int base;
};
// The prefixes are lowercase only, while the digits after them may be either case: "0xFF" reads as
// 255, but "0XFF" fails every reading and stays a string.
constexpr Prefix kPrefixes[] = {{"0x", 16}, {"0o", 8}, {"0b", 2}};

bool starts_with_sign(std::string_view text) {
  return !text.empty() && (text.front() == '+' || text.front() == '-');
}

// The decimal form of a float: [-] digits [. digits] [(e|E) [+|-] digits],
// with at least one digit in the mantissa.
bool matches_decimal_form(std::string_view u) {
  std::size_t i = 0;
  const std::size_t n = u.size();
  // Only '-' is taken here because read_float strips a '+' first. The form turns away text such as
  // "inf" and "nan" that from_chars would otherwise read. It also needs a digit on some side of
  // the point, so ".5" and "1." pass while ".", "e5" and "1e" do not.
  if (i < n && u[i] == '-') ++i;
  std::size_t mantissa_digits = 0;
  while (i < n && is_decimal_digit(u[i])) ++i, ++mantissa_digits;
  if (i < n && u[i] == '.') {
    ++i;
    while (i < n && is_decimal_digit(u[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (i < n && (u[i] == 'e' || u[i] == 'E')) {
    ++i;
    if (i < n && (u[i] == '+' || u[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < n && is_decimal_digit(u[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == n;
}

// Out of range for from_chars: strtod in the C locale tells an underflow
// (a zero, sign kept) from an overflow (infinite).
double convert_out_of_range(std::string_view u) {
  // The locale is made once, on the first call, and strtod_l reads '.' as the point in it whatever
  // the process locale is. The copy supplies the terminating null that strtod_l needs and a
  // string_view lacks.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string terminated(u);
  return strtod_l(terminated.c_str(), nullptr, c_locale);
}

// What may begin a number: a digit, a sign or a point.
bool may_be_number(char first) {
  // The point admits ".5", ".inf" and ".nan".
  return is_decimal_digit(first) || first == '+' || first == '-' || first == '.';
}

}  // namespace

bool is_null_word(std::string_view text) {
  return text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::optional<bool> read_bool_word(std::string_view text) {
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  return std::nullopt;
}

// True only for a zero, after an optional sign, followed by one or more decimal digits. "007",
// "-012" and "00" qualify, while "0", "0x1" and "0.5" do not.
bool has_leading_zero_digits(std::string_view text) {
  if (starts_with_sign(text)) text.remove_prefix(1);
  if (text.size() < 2 || text.front() != '0') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!is_decimal_digit(text[i])) return false;
  }
  return true;
}

std::optional<Unsigned128> read_unsigned_integer(std::string_view text, IntegerWidth width) {
  std::string_view u = text;
  if (!u.empty() && u.front() == '+') u.remove_prefix(1);
  // The prefix loop runs on u, so "+0x10" reads 16, and a sign after the prefix, as in "0x-1", is
  // refused. A prefixed run that fails falls through to the decimal reading, which then stops at
  // the prefix letter.
  for (const Prefix& prefix : kPrefixes) {
    if (!u.starts_with(prefix.text)) continue;
    const std::string_view rest = u.substr(prefix.text.size());
    if (starts_with_sign(rest)) return std::nullopt;
    if (auto value = unsigned_run(rest, prefix.base, width)) return value;
  }
  if (starts_with_sign(u)) return std::nullopt;
  // This checks text with any '+' still on it; has_leading_zero_digits skips one sign itself.
  if (has_leading_zero_digits(text)) return std::nullopt;
  return unsigned_run(u, 10, width);
}

std::optional<Signed128> read_negative_integer(std::string_view text, IntegerWidth width) {
  for (const Prefix& prefix : kPrefixes) {
    if (text.size() < 1 + prefix.text.size() || text.front() != '-' ||
        text.substr(1, prefix.text.size()) != prefix.text) {
      continue;
    }
    const std::string_view rest = text.substr(1 + prefix.text.size());
    // "-" and the rest must form a signed run, so the rest carries no sign.
    if (starts_with_sign(rest)) continue;
    // Here the magnitude may reach the full limit, so "-0x8000000000000000" reads as the 64-bit
    // minimum.
    const auto magnitude = read_magnitude(
        rest, prefix.base, width == IntegerWidth::Bits64 ? kSignedLimit64 : kSignedLimit128);
    if (magnitude) return static_cast<Signed128>(Unsigned128{0} - *magnitude);
  }
  if (has_leading_zero_digits(text)) return std::nullopt;
  // "-0" lands here as a signed zero, since the unsigned reading refuses any '-'.
  return signed_run(text, 10, width);
}

std::optional<double> read_float(std::string_view text) {
  std::string_view u = text;
  if (!u.empty() && u.front() == '+') {
    u.remove_prefix(1);
    if (starts_with_sign(u)) return std::nullopt;
  }
  // Infinity may carry a '+', which u has already shed; "-.inf" is matched on the whole text.
  if (u == ".inf" || u == ".Inf" || u == ".INF") return std::numeric_limits<double>::infinity();
  if (text == "-.inf" || text == "-.Inf" || text == "-.INF") {
    return -std::numeric_limits<double>::infinity();
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (!matches_decimal_form(u)) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(u.data(), u.data() + u.size(), value);
  // For out-of-range text, strtod_l gives 0.0 for "1e-400" and -0.0 for "-1e-400". It gives an
  // infinity for "1e400", which is refused below.
  if (error == std::errc::result_out_of_range) {
    value = convert_out_of_range(u);
  } else if (error != std::errc() || end != u.data() + u.size()) {
    return std::nullopt;
  }
  // A finite-looking text too large for a double stays a string; only the .inf words yield an
  // infinity.
  if (std::isinf(value)) return std::nullopt;
  return value;
}

ScalarClass classify_integer(std::string_view text) {
  ScalarClass result;
  // The attempts run unsigned then negative within 64 bits, then the same within 128, and the
  // first that reads sets the kind and value. A text that fits 64 bits is therefore never
  // WideInteger, while "18446744073709551616" (2^64) is.
  for (const IntegerWidth width : {IntegerWidth::Bits64, IntegerWidth::Bits128}) {
    const auto kind =
        width == IntegerWidth::Bits64 ? ScalarClass::Kind::Integer : ScalarClass::Kind::WideInteger;
    if (const auto value = read_unsigned_integer(text, width)) {
      result.kind = kind;
      result.unsigned_value = *value;
      return result;
    }
    if (const auto value = read_negative_integer(text, width)) {
      result.kind = kind;
      result.is_signed = true;
      result.signed_value = *value;
      return result;
    }
  }
  return result;
}

ScalarClass classify_plain_scalar(std::string_view text) {
  ScalarClass result;
  if (text.empty()) {
    result.kind = ScalarClass::Kind::Null;
    return result;
  }
  if (is_null_word(text)) {
    result.kind = ScalarClass::Kind::Null;
    return result;
  }
  if (const auto value = read_bool_word(text)) {
    result.kind = ScalarClass::Kind::Boolean;
    result.boolean = *value;
    return result;
  }
  // Most strings are words; only these can still be numbers.
  if (!may_be_number(text.front())) return result;
  result = classify_integer(text);
  // Integers win over floats: "10" is Integer, and only text that no integer attempt reads, such
  // as "1.5" or "1e16", goes on to read_float.
  if (result.kind != ScalarClass::Kind::String) return result;
  // "012" and "-007" stay strings here, even though from_chars would read them as numbers.
  if (!has_leading_zero_digits(text)) {
    if (const auto value = read_float(text)) {
      result.kind = ScalarClass::Kind::Float;
      result.float_value = *value;
      return result;
    }
  }
  // Still String: no word, integer or float reading applied.
  return result;
}

}  // namespace specsplice
