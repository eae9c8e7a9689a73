// The texts of numbers, as writing produces them and duplicate-key messages
// show them. Built in caller-owned buffers, without allocating.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/node_number.h"

namespace specsplice {

// Large enough for every integer text (20) and every float text (24).
using NumberBuffer = std::array<char, 24>;

std::string_view format_integer(std::uint64_t value, NumberBuffer& buffer);
std::string_view format_integer(std::int64_t value, NumberBuffer& buffer);

// Shortest round-trip digits in the system's layout: "1.0", "0.0001", "1e16",
// "1.5e-6", ".nan", ".inf", "-.inf", "-0.0".
std::string_view format_float(double value, NumberBuffer& buffer);

std::string_view format_number(const NodeNumber& number, NumberBuffer& buffer);

}  // namespace specsplice
