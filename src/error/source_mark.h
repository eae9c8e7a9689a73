// A position in YAML text, held zero-based and shown one-based.
#pragma once

#include <cstdint>

namespace specsplice {

struct SourceMark {
  std::uint64_t index = 0;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  friend bool operator==(const SourceMark&, const SourceMark&) = default;
};

}  // namespace specsplice
