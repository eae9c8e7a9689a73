// The Unicode properties that the quoted form of a text asks about, from ICU.
#pragma once

#include <cstdint>

namespace specsplice {

// Controls, formats, separators other than the space, surrogates, private-use,
// unassigned and grapheme-extending characters: what a report shows as an
// escape rather than as itself.
bool is_hidden_in_display(std::int32_t code_point);

}  // namespace specsplice
