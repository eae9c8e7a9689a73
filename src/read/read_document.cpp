#include "read/read_document.h"

#include <string>

#include "io/file_handle.h"
#include "read/document_loader.h"
#include "read/tree_builder.h"

namespace specsplice {

namespace {

Result<YamlNode> read_one_document(DocumentLoader& loader) {
  Result<YamlNode> root = [&]() -> Result<YamlNode> {
    // The document's events and texts are released once the tree is built.
    std::optional<LoadedDocument> document = loader.load_next_document();
    if (!document) return YamlError::no_document();
    Result<YamlNode> tree = TreeBuilder(*document).build_root();
    if (!tree) return tree;
    if (document->error) return YamlError::shared(document->error);
    return tree;
  }();
  if (!root) return root;
  if (loader.load_next_document()) return YamlError::extra_document();
  return root;
}

}  // namespace

Result<YamlNode> read_document_from_file(int fd) {
  Result<std::string> input = read_to_end(fd);
  if (!input) return std::move(input).error();
  DocumentLoader loader(std::move(*input));
  return read_one_document(loader);
}

Result<YamlNode> read_document_from_text(std::string_view text) {
  DocumentLoader loader(text);
  return read_one_document(loader);
}

}  // namespace specsplice
