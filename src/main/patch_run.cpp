/*
 * Reads the input into one document arena, splices each built-in patch fragment in at its key
 * path, and writes the result to the output file. Every failure along the way ends the run fatally
 * through value_or_fatal or opened_or_fatal.
 */
#include "main/patch_run.h"

#include "error/fatal_failure.h"
#include "io/read_only_pipe.h"
#include "main/files.h"
#include "model/document.h"
#include "model/key_access.h"
#include "read/read_document.h"
#include "write/document_writer.h"

namespace specsplice {

void apply_patch_entry(Document& document, const PatchEntry& entry) {
  YamlNode fragment =
      value_or_fatal(read_document_from_text(entry.fragment_text, document.allocator()));
  YamlNode* slot = &document.root();
  for (const std::string_view key : entry.key_path) {
    // Each step creates what is missing, so even a new path ends at a real slot.
    slot = &lookup_or_insert(*slot, key, document.allocator());
  }
  *slot = std::move(fragment);
}

void run_patch(const std::string& input_path) {
  const FileHandle input =
      opened_or_fatal(reopen_pipe_read_only(open_input_file(input_path), input_path));
  Document document;
  document.root() = value_or_fatal(read_document_from_file(input.get(), document.allocator()));
  for (const PatchEntry& entry : patch_set()) apply_patch_entry(document, entry);
  // Decided before the output is created: the input may be the output file.
  const WritableTree tree = value_or_fatal(check_writable(document.root()));
  value_or_fatal(write_document(create_output_file(), tree));
}

}  // namespace specsplice
