// The place in this program's source that a fatal failure names.
#pragma once

#include <version>

#ifdef __cpp_lib_source_location
#include <source_location>

namespace specsplice {
using SourceLocation = std::source_location;
}  // namespace specsplice

#else
#include <cstdint>

namespace specsplice {

// clang before 15 lacks the builtin that std::source_location needs (the
// fuzzing build uses clang 14); the same builtins give the same answer.
class SourceLocation {
 public:
  static constexpr SourceLocation current(
      const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE(),
      std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    SourceLocation location;
    location.file_ = file;
    location.line_ = line;
    location.column_ = column;
    return location;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

}  // namespace specsplice
#endif
