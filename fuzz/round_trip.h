// The property that fuzzing and its regression tests check: a document that
// reads is written, and the written text reads back as an equal tree.
#pragma once

#include <string>
#include <string_view>

namespace specsplice {

struct RoundTripOutcome {
  bool read = false;   // the input read as a document
  bool equal = false;  // written and read back as an equal tree (or exempt)
  std::string detail;  // what went wrong, for a failure
};

RoundTripOutcome check_round_trip(std::string_view input);

}  // namespace specsplice
