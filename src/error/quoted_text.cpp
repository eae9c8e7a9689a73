#include "error/quoted_text.h"

#include <cstdint>

#include "error/unicode_properties.h"

namespace specsplice {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex_byte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xf];
}

void append_unicode_escape(std::string& out, std::int32_t c) {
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

void append_ascii(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\0':
      out += "\\0";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      if (byte < 0x20 || byte == 0x7f) {
        append_unicode_escape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
  }
}

}  // namespace

void append_quoted_text(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      append_ascii(out, byte);
      ++i;
      continue;
    }
    const DecodedCharacter decoded = decode_utf8(text, i);
    if (decoded.code_point < 0) {
      for (std::size_t k = i; k < i + decoded.size; ++k) {
        append_hex_byte(out, static_cast<unsigned char>(text[k]));
      }
    } else if (is_hidden_in_display(decoded.code_point)) {
      append_unicode_escape(out, decoded.code_point);
    } else {
      out.append(text.substr(i, decoded.size));
    }
    i += decoded.size;
  }
  out += '"';
}

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted_text(out, text);
  return out;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const DecodedCharacter decoded = decode_utf8(bytes, i);
    if (decoded.code_point < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(i, decoded.size));
    }
    i += decoded.size;
  }
  return out;
}

}  // namespace specsplice
