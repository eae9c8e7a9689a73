// The text forms that reports use: the quoted form of a string and the
// replacement of invalid UTF-8 in one-line displays.
#pragma once

#include <string>
#include <string_view>

#include "error/utf8.h"

namespace specsplice {

// The text in double quotes; controls, invisible and grapheme-extending
// characters as escapes, each byte of an invalid UTF-8 sequence as "\xNN".
std::string quoted_text(std::string_view text);
void append_quoted_text(std::string& out, std::string_view text);

// Each invalid UTF-8 sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace specsplice
