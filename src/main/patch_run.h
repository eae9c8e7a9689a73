// The whole job: read the input, apply the built-in patch set, write the output.
#pragma once

#include <string>

#include "model/document.h"
#include "patch_set/patch_set.h"

namespace specsplice {

// Puts the entry's fragment, read into the document's memory, in place of
// the node at its key path.
void apply_patch_entry(Document& document, const PatchEntry& entry);

// Ends with the output written, or with a fatal failure.
void run_patch(const std::string& input_path);

}  // namespace specsplice
