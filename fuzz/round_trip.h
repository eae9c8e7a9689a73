// The properties that fuzzing and its regression tests check: a text reads
// alike held in memory and from a file, and a document that reads is
// written, and the written text reads back as an equal tree.
#pragma once

#include <string>
#include <string_view>

namespace specsplice {

struct RoundTripOutcome {
  bool file_agrees = false;  // the same tree or error read from a file
  bool read = false;         // the input read as a document
  bool equal = false;        // written and read back as an equal tree (or exempt)
  std::string detail;        // what went wrong, for a failure
};

RoundTripOutcome check_round_trip(std::string_view input);

}  // namespace specsplice
