// Every bound that reading puts on a document, and why it is there.
#pragma once

#include <cstdint>

namespace specsplice {

// Collections nest at most this deep, so that building recurses boundedly.
// libyaml's own cost grows with the square of the flow depth, so events are
// stored only up to the first collection past it: building fails there, and
// what follows is only counted, on demand, for the bounds below.
inline constexpr unsigned kMaxDepth = 128;

// Whether a collection that opens with `depth` collections open, itself
// included, is past the bound. Loading stops storing there and building
// fails there, so the two must agree.
constexpr bool opens_past_depth_bound(unsigned depth) { return depth > kMaxDepth; }

// Alias expansions allowed per event of the document: aliases of aliases
// would otherwise expand exponentially.
inline constexpr std::uint64_t kExpansionsPerEvent = 100;

// Events that expansions may copy: a few aliases of a large node would
// otherwise grow the tree with the square of the input while staying far
// below the expansion bound.
inline constexpr std::uint64_t kCopiedEventsPerEvent = 10;
inline constexpr std::uint64_t kCopiedEventsAtLeast = 1'000'000;

// What alias expansions have cost so far in one document. Both bounds are
// relative to the document's whole event count, so each step says how many
// events the document must hold for it to stay within them.
class ExpansionBudget {
 public:
  std::uint64_t events_needed_to_expand() {
    ++expansions_;
    return divide_rounding_up(expansions_, kExpansionsPerEvent);
  }

  std::uint64_t events_needed_to_copy_event() {
    ++copied_events_;
    if (copied_events_ <= kCopiedEventsAtLeast) return 0;
    return divide_rounding_up(copied_events_, kCopiedEventsPerEvent);
  }

 private:
  static std::uint64_t divide_rounding_up(std::uint64_t count, std::uint64_t per_event) {
    return count / per_event + (count % per_event != 0 ? 1 : 0);
  }

  std::uint64_t expansions_ = 0;
  std::uint64_t copied_events_ = 0;
};

}  // namespace specsplice
