// A number node's value: every integer has exactly one form, every NaN one bit
// pattern.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace specsplice {

// Holds one of three forms in a union tagged by form_; only the member of the current form is
// meaningful.
class NodeNumber {
 public:
  enum class Form : std::uint8_t { Unsigned, Negative, Float };

  static NodeNumber from_unsigned(std::uint64_t value) {
    NodeNumber number(Form::Unsigned);
    number.unsigned_ = value;
    return number;
  }
  static NodeNumber from_signed(std::int64_t value) {
    // Non-negative values go to Unsigned, so 5 made signed or unsigned compares equal, and
    // Negative only ever holds values below zero.
    if (value >= 0) return from_unsigned(static_cast<std::uint64_t>(value));
    NodeNumber number(Form::Negative);
    number.negative_ = value;
    return number;
  }
  static NodeNumber from_float(double value) {
    NodeNumber number(Form::Float);
    // Every NaN, whatever its sign or payload, is stored as the single kQuietNan pattern.
    number.float_ = std::isnan(value) ? std::bit_cast<double>(kQuietNan) : value;
    return number;
  }

  Form form() const { return form_; }
  std::uint64_t unsigned_value() const { return unsigned_; }
  std::int64_t negative_value() const { return negative_; }
  double float_value() const { return float_; }

  friend bool operator==(const NodeNumber& a, const NodeNumber& b) {
    if (a.form_ != b.form_) return false;
    switch (a.form_) {
      case Form::Unsigned:
        return a.unsigned_ == b.unsigned_;
      case Form::Negative:
        return a.negative_ == b.negative_;
      case Form::Float:
        break;
    }
    // Unlike IEEE comparison, two NaNs count as equal here; 0.0 and -0.0 also compare equal, since
    // == on doubles treats them alike.
    return (std::isnan(a.float_) && std::isnan(b.float_)) || a.float_ == b.float_;
  }

  static constexpr std::uint64_t kQuietNan = 0x7FF8000000000000ull;

 private:
  explicit NodeNumber(Form form) : form_(form) {}

  Form form_;
  union {
    std::uint64_t unsigned_;
    std::int64_t negative_;
    double float_;
  };
};

}  // namespace specsplice
