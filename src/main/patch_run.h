// The whole job: read the input, apply the built-in patch set, write the output.
#pragma once

#include <string>

#include "model/yaml_node.h"
#include "patch_set/patch_set.h"

namespace specsplice {

// Puts the entry's fragment in place of the node at its key path.
void apply_patch_entry(YamlNode& document, const PatchEntry& entry);

// Ends with the output written, or with a fatal failure.
void run_patch(const std::string& input_path);

}  // namespace specsplice
