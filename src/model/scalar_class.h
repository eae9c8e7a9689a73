// The typing of a scalar's text as null, boolean, integer, float or string.
// Reading types plain scalars with it; writing quotes the strings that it
// would type as something else.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace specsplice {

__extension__ typedef unsigned __int128 Unsigned128;
__extension__ typedef __int128 Signed128;

enum class IntegerWidth { Bits64, Bits128 };

struct ScalarClass {
  enum class Kind { Null, Boolean, Integer, WideInteger, Float, String };

  Kind kind = Kind::String;
  bool boolean = false;
  // Integer and WideInteger: which attempt read the value.
  bool is_signed = false;
  Unsigned128 unsigned_value = 0;
  Signed128 signed_value = 0;
  double float_value = 0.0;
};

ScalarClass classify_plain_scalar(std::string_view text);

// The chain's four integer attempts alone: Integer, WideInteger or String.
ScalarClass classify_integer(std::string_view text);

bool is_null_word(std::string_view text);
std::optional<bool> read_bool_word(std::string_view text);
std::optional<Unsigned128> read_unsigned_integer(std::string_view text, IntegerWidth width);
std::optional<Signed128> read_negative_integer(std::string_view text, IntegerWidth width);
std::optional<double> read_float(std::string_view text);
bool has_leading_zero_digits(std::string_view text);

}  // namespace specsplice
