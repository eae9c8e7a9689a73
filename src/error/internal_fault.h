// Internal faults: conditions that a correct libyaml, the system's own
// callers or a complete installation never produce. Each ends the process at
// once with abort(), since nothing sensible can follow; they are the only
// places that the tests reach by death tests alone, or not at all.
//
// Where they are, and why they cannot happen:
//   src/main/entry.cpp, prepare_process: a closed standard descriptor cannot
//     be reopened on /dev/null at start.
//   src/error/unicode_properties.cpp, icu_functions: ICU's library, which the
//     package depends on, cannot be loaded; the installation is broken.
//   src/write/scalar_presentation.cpp, present_scalar: asked for the text of
//     a collection or a tagged node; the writer only asks for scalars.
//   src/model/yaml_node.cpp, kind_word: asked for the word of a tagged node;
//     key access looks through tags first.
//   src/read/document_loader.cpp: events that a correct libyaml never
//     delivers (a scalar without a style in convert_style, a node event or
//     document end outside a document in start_document, a stream event
//     inside one in record).
//   src/read/loaded_document.cpp, replay: an alias of a node not yet seen;
//     loading only numbers nodes it has recorded.
//   src/read/tree_builder.cpp: a collection end where a node starts;
//     loading only delivers balanced collections.
#pragma once

namespace specsplice {

[[noreturn]] void internal_fault();

}  // namespace specsplice
