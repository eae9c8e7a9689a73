/*
 * Writes numbers into a caller's NumberBuffer as YAML text. Integers go through std::to_chars, and
 * floats become their shortest round-trip digits laid out in plain or exponent form. Each returned
 * view points into the buffer, or at a static literal for NaN, infinities and zero, so a view into
 * the buffer lasts only until the buffer is reused.
 */
#include "model/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace specsplice {

namespace {

template <typename Integer>
std::string_view format_any_integer(Integer value, NumberBuffer& buffer) {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

// Appends the decimal text of a small exponent.
char* write_exponent(char* out, int exponent) { return std::to_chars(out, out + 5, exponent).ptr; }

}  // namespace

std::string_view format_integer(std::uint64_t value, NumberBuffer& buffer) {
  return format_any_integer(value, buffer);
}

std::string_view format_integer(std::int64_t value, NumberBuffer& buffer) {
  return format_any_integer(value, buffer);
}

std::string_view format_float(double value, NumberBuffer& buffer) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits as d.ddde±x: at most 17 digits and 3 exponent digits.
  char scientific[32];
  // The sign is dropped here and written back later, so the digit scan meets only digits, a point
  // and the exponent.
  const auto converted = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                       std::chars_format::scientific);
  char digits[17];
  int n = 0;
  const char* p = scientific;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exponent10 = 0;
  ++p;  // 'e'
  if (*p == '+') ++p;
  std::from_chars(p, converted.ptr, exponent10);
  // For example, 1234.5 gives 1.2345e+03: digits 12345, n 5, exponent10 3, so k 4 and e -1.
  const int k = exponent10 + 1;  // magnitude = 0.d1...dn x 10^k
  const int e = k - n;           // magnitude = D x 10^e

  char* out = buffer.data();
  if (value < 0) *out++ = '-';
  // Whole numbers up to 16 digits print as digits, padding zeros and ".0"; 1e5 has n 1, k 6, e 5
  // and gives 100000.0.
  if (e >= 0 && k <= 16) {
    std::memcpy(out, digits, static_cast<std::size_t>(n));
    out += n;
    std::memset(out, '0', static_cast<std::size_t>(e));
    out += e;
    *out++ = '.';
    *out++ = '0';
  } else if (k > 0 && k <= 16) {
    // The point goes after the first k digits: 1234.5, with k 4, becomes 1234 then .5.
    std::memcpy(out, digits, static_cast<std::size_t>(k));
    out += k;
    *out++ = '.';
    std::memcpy(out, digits + k, static_cast<std::size_t>(n - k));
    out += n - k;
  } else if (k > -5 && k <= 0) {
    *out++ = '0';
    *out++ = '.';
    // Small magnitudes get a leading "0." and -k zeros; 0.00123 has k -2 and gives 0.00123.
    std::memset(out, '0', static_cast<std::size_t>(-k));
    out += -k;
    std::memcpy(out, digits, static_cast<std::size_t>(n));
    out += n;
  } else {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, static_cast<std::size_t>(n - 1));
      out += n - 1;
    }
    *out++ = 'e';
    // The exponent is that of the d.ddd form; 1e20 has k 21 and prints as 1e20.
    out = write_exponent(out, k - 1);
  }
  return std::string_view(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
}

std::string_view format_number(const NodeNumber& number, NumberBuffer& buffer) {
  switch (number.form()) {
    case NodeNumber::Form::Unsigned:
      return format_integer(number.unsigned_value(), buffer);
    case NodeNumber::Form::Negative:
      return format_integer(number.negative_value(), buffer);
    case NodeNumber::Form::Float:
      break;
  }
  return format_float(number.float_value(), buffer);
}

}  // namespace specsplice
