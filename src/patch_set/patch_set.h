// The three built-in replacements that every run applies, in order.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace specsplice {

struct PatchEntry {
  std::span<const std::string_view> key_path;
  std::string_view fragment_text;
};

using PatchSet = std::array<PatchEntry, 3>;

const PatchSet& patch_set();

}  // namespace specsplice
