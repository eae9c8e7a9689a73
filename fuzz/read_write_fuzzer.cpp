// libFuzzer entry: arbitrary bytes through reading, writing and reading again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const specsplice::RoundTripOutcome outcome = specsplice::check_round_trip(input);
  // Aborts only when a property breaks: reading from memory and from a file disagree, or a
  // document that read does not come back equal. Input that merely fails to read passes.
  if (!outcome.file_agrees || (outcome.read && !outcome.equal)) {
    std::fprintf(stderr, "round trip failed: %s\n", outcome.detail.c_str());
    std::abort();
  }
  return 0;
}
