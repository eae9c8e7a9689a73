/*
 * Turns raw bytes into forms a report can show: a UTF-8 check, a double-quoted form that escapes
 * controls, invalid bytes and hidden characters, and a copy with invalid sequences replaced. Each
 * decode goes through ICU's U8_NEXT over a window of at most four bytes, the longest UTF-8
 * sequence. The character classification comes from ICU functions that dlopen loads once, on first
 * need, so quoting text that is only ASCII never loads the library.
 */
#include "error/text_forms.h"

#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "error/fatal_failure.h"

namespace specsplice {

namespace {

// memcpy reads the eight bytes without any alignment requirement; the mask keeps the top bit of
// each byte, and only ASCII bytes have it clear.
bool is_ascii_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

// ICU's property functions, loaded on first use: only reports that show
// non-ASCII text need them, and loading the library at start costs more than
// a whole run on a small document.
struct UnicodeProperties {
  decltype(&u_charType) char_type;
  decltype(&u_hasBinaryProperty) has_binary_property;
};

#define SPECSPLICE_NAME_TEXT(name) #name
// ICU's headers rename each function with the version (u_charType_72).
#define SPECSPLICE_SYMBOL_TEXT(name) SPECSPLICE_NAME_TEXT(name)

// The lambda runs once, on the first call, and C++ makes that static initialization thread-safe;
// if the library or either symbol is missing, the process prints a message and aborts, so callers
// never get a null function.
const UnicodeProperties& unicode_properties() {
  static const UnicodeProperties properties = [] {
    constexpr const char* kLibrary = "libicuuc.so." U_ICU_VERSION_SHORT;
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    void* char_type = library ? dlsym(library, SPECSPLICE_SYMBOL_TEXT(u_charType)) : nullptr;
    void* has_binary_property =
        library ? dlsym(library, SPECSPLICE_SYMBOL_TEXT(u_hasBinaryProperty)) : nullptr;
    if (char_type == nullptr || has_binary_property == nullptr) {
      // The package depends on ICU; without it the installation is broken.
      (void)write_to_standard_error(std::string("specsplice: cannot load ") + kLibrary + "\n");
      std::abort();
    }
    return UnicodeProperties{reinterpret_cast<decltype(&u_charType)>(char_type),
                             reinterpret_cast<decltype(&u_hasBinaryProperty)>(has_binary_property)};
  }();
  return properties;
}

// A category that shows nothing or disturbs the layout is escaped, and so is any space separator
// except the plain space; any other character is escaped only if it extends a grapheme and would
// otherwise attach to its neighbour.
bool needs_unicode_escape(UChar32 c) {
  const UnicodeProperties& icu = unicode_properties();
  switch (icu.char_type(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return icu.has_binary_property(c, UCHAR_GRAPHEME_EXTEND);
  }
}

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex_byte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xf];
}

void append_unicode_escape(std::string& out, UChar32 c) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHexDigits[c & 0xf];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (n > 0) out += digits[--n];
  out += '}';
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const char* data = bytes.data();
  const std::size_t length = bytes.size();
  std::size_t i = 0;
  while (i < length) {
    if (i + 8 <= length && is_ascii_word(data + i)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(data[i]) < 0x80) {
      ++i;
      continue;
    }
    // ICU's macros take int32_t offsets; a window of one sequence keeps them
    // valid whatever the text's length.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(length - i, 4));
    std::int32_t offset = 0;
    UChar32 c;
    // U8_NEXT sets c negative for an ill-formed or truncated sequence, and moves offset past the
    // bytes it consumed.
    U8_NEXT(data + i, offset, window, c);
    if (c < 0) return false;
    i += static_cast<std::size_t>(offset);
  }
  return true;
}

void append_quoted_text(std::string& out, std::string_view text) {
  out += '"';
  const char* data = text.data();
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  std::int64_t i = 0;
  while (i < length) {
    const unsigned char byte = static_cast<unsigned char>(data[i]);
    if (byte < 0x80) {
      ++i;
      switch (byte) {
        case '\0':
          out += "\\0";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        default:
          if (byte < 0x20 || byte == 0x7f) {
            append_unicode_escape(out, byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
      continue;
    }
    const std::int64_t start = i;
    const std::int32_t window = static_cast<std::int32_t>(std::min<std::int64_t>(length - i, 4));
    std::int32_t offset = 0;
    UChar32 c;
    U8_NEXT(data + i, offset, window, c);
    i += offset;
    // Each byte of an invalid sequence is shown in hex, so a lone 0xff appears as "\xff" and never
    // as raw bytes.
    if (c < 0) {
      for (std::int64_t k = start; k < i; ++k)
        append_hex_byte(out, static_cast<unsigned char>(data[k]));
    } else if (needs_unicode_escape(c)) {
      append_unicode_escape(out, c);
    } else {
      out.append(data + start, static_cast<std::size_t>(i - start));
    }
  }
  out += '"';
}

std::string quoted_text(std::string_view text) {
  std::string out;
  // The two extra bytes are for the quotes; escapes can still make the string grow.
  out.reserve(text.size() + 2);
  append_quoted_text(out, text);
  return out;
}

// Unlike the validity check, every byte, ASCII included, goes through U8_NEXT; each invalid
// sequence becomes one fixed three-byte replacement, so a lone invalid byte grows the output by
// two bytes.
std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const char* data = bytes.data();
  const std::int64_t length = static_cast<std::int64_t>(bytes.size());
  std::int64_t i = 0;
  while (i < length) {
    const std::int32_t window = static_cast<std::int32_t>(std::min<std::int64_t>(length - i, 4));
    std::int32_t offset = 0;
    UChar32 c;
    U8_NEXT(data + i, offset, window, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(data + i, static_cast<std::size_t>(offset));
    }
    // U8_NEXT always consumes at least one byte, so the loop advances even on invalid input.
    i += offset;
  }
  return out;
}

}  // namespace specsplice
