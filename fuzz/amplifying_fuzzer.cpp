// libFuzzer entry: a small recipe builds a large document, so that fuzzing
// reaches what only large documents reach: the alias bounds, which count the
// whole document, loading far ahead of building, the depth stop, and the
// boundaries of the storage blocks. The document then goes through the round
// trip.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "round_trip.h"

namespace {

void repeat(std::string& text, std::size_t count, std::string_view item) {
  for (std::size_t i = 0; i < count; ++i) text += item;
}

// An anchored node, aliases of it (possibly through further anchored
// collections of aliases), a tail of plain items, and an ending.
std::string document_from(FuzzedDataProvider& recipe) {
  const bool anchored_mapping = recipe.ConsumeBool();
  const auto anchored_items = recipe.ConsumeIntegralInRange<std::size_t>(0, 3000);
  const auto anchored_nesting = recipe.ConsumeIntegralInRange<std::size_t>(0, 131);
  const bool alias_inside = recipe.ConsumeBool();
  const auto chain = recipe.ConsumeIntegralInRange<int>(0, 3);
  const auto chain_width = recipe.ConsumeIntegralInRange<std::size_t>(1, 120);
  const auto aliases = recipe.ConsumeIntegralInRange<std::size_t>(0, 3000);
  const auto alias_place = recipe.ConsumeIntegralInRange<int>(0, 2);
  const auto alias_nesting = recipe.ConsumeIntegralInRange<std::size_t>(0, 131);
  const auto tail = recipe.ConsumeIntegralInRange<std::size_t>(0, 300000);
  const auto tail_nesting = recipe.ConsumeIntegralInRange<std::size_t>(0, 131);
  const auto ending = recipe.ConsumeIntegralInRange<int>(0, 4);
  const std::string scalar = recipe.ConsumeRandomLengthString(64);

  std::string text = "a: &a ";
  repeat(text, anchored_nesting, "[");
  text += anchored_mapping ? "{" : "[";
  for (std::size_t i = 0; i < anchored_items; ++i) {
    if (i > 0) text += ", ";
    if (anchored_mapping) text += "k" + std::to_string(i) + ": ";
    text += i == 0 ? "'" + scalar + "'" : "x";
  }
  if (alias_inside) text += anchored_items > 0 ? (anchored_mapping ? ", self: *a" : ", *a") : "";
  text += anchored_mapping ? "}" : "]";
  repeat(text, anchored_nesting, "]");
  text += "\n";
  std::string named = "a";
  for (int level = 0; level < chain; ++level) {
    const std::string name = "c" + std::to_string(level);
    text += name + ": &" + name + " [";
    for (std::size_t i = 0; i < chain_width; ++i) text += (i == 0 ? "*" : ", *") + named;
    text += "]\n";
    named = name;
  }
  text += "b: ";
  repeat(text, alias_nesting, "[");
  text += alias_place == 2 ? "{" : "[";
  for (std::size_t i = 0; i < aliases; ++i) {
    if (i > 0) text += ", ";
    // As keys, a second alias of the same node is a duplicate key.
    if (alias_place == 2) text += "k" + std::to_string(i) + ": ";
    if (alias_place == 1 && i % 2 == 1)
      text += "{*" + named + " : v}";
    else
      text += "*" + named;
  }
  text += alias_place == 2 ? "}" : "]";
  repeat(text, alias_nesting, "]");
  text += "\nt: ";
  repeat(text, tail_nesting, "[");
  text += "[";
  for (std::size_t i = 0; i < tail; ++i) text += i == 0 ? "y" : ", y";
  text += "]";
  repeat(text, tail_nesting, "]");
  text += "\n";
  switch (ending) {
    case 1:
      text += "u: *nowhere\n";
      break;
    case 2:
      text += "v: [\n";
      break;
    case 3:
      text += "---\nw: 1\n";
      break;
    case 4:
      text += "z: ";
      repeat(text, 200, "[");
      break;
    default:
      break;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider recipe(data, size);
  const std::string text = document_from(recipe);
  const specsplice::RoundTripOutcome outcome = specsplice::check_round_trip(text);
  if (!outcome.file_agrees || (outcome.read && !outcome.equal)) {
    std::fprintf(stderr, "round trip failed: %s\n", outcome.detail.c_str());
    std::abort();
  }
  return 0;
}
