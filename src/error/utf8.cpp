/*
 * Decodes one UTF-8 character at a time with ICU's U8_NEXT and checks whole texts, skipping runs
 * of ASCII eight bytes at a time before decoding anything else.
 */
#include "error/utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

namespace specsplice {

namespace {

bool is_ascii_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

// `at` must be below bytes.size(), or the subtraction wraps around; capping the window at four
// bytes keeps the int32_t offset small.
DecodedCharacter decode_utf8(std::string_view bytes, std::size_t at) {
  // ICU's macro takes int32_t offsets; a window of one sequence keeps them
  // valid whatever the text's length.
  const auto window = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size() - at, 4));
  std::int32_t offset = 0;
  UChar32 c;
  U8_NEXT(bytes.data() + at, offset, window, c);
  return DecodedCharacter{c, static_cast<std::size_t>(offset)};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The eight-byte step applies only while eight bytes remain; a shorter tail is checked one
    // byte at a time.
    if (i + 8 <= bytes.size() && is_ascii_word(bytes.data() + i)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedCharacter decoded = decode_utf8(bytes, i);
    if (decoded.code_point < 0) return false;
    i += decoded.size;
  }
  return true;
}

}  // namespace specsplice
