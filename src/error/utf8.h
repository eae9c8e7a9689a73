// Decoding UTF-8, one character at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace specsplice {

struct DecodedCharacter {
  // Negative for an invalid sequence.
  std::int32_t code_point;
  // The bytes it took: the whole character, or the invalid sequence.
  std::size_t size;
};

// The character that starts `bytes.substr(at)`, which must not be empty.
DecodedCharacter decode_utf8(std::string_view bytes, std::size_t at);

bool is_valid_utf8(std::string_view bytes);

}  // namespace specsplice
