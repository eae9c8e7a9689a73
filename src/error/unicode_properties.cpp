#include "error/unicode_properties.h"

#include <unicode/uchar.h>

#if defined(SPECSPLICE_ICU_RUNTIME_NAME)
#include <dlfcn.h>

#include <string>

#include "error/fatal_failure.h"
#include "error/internal_fault.h"
#endif

namespace specsplice {

namespace {

struct IcuFunctions {
  decltype(&u_charType) char_type;
  decltype(&u_hasBinaryProperty) has_binary_property;
};

#if defined(SPECSPLICE_ICU_RUNTIME_NAME)

// ICU's property functions, loaded on first use: only reports that show
// non-ASCII text need them, and loading the library at start costs more than
// a whole run on a small document.

#define SPECSPLICE_NAME_TEXT(name) #name
// ICU's headers rename each function with the version (u_charType_72).
#define SPECSPLICE_SYMBOL_TEXT(name) SPECSPLICE_NAME_TEXT(name)

const IcuFunctions& icu_functions() {
  static const IcuFunctions functions = [] {
    constexpr const char* kLibrary = SPECSPLICE_ICU_RUNTIME_NAME;
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    void* char_type = library ? dlsym(library, SPECSPLICE_SYMBOL_TEXT(u_charType)) : nullptr;
    void* has_binary_property =
        library ? dlsym(library, SPECSPLICE_SYMBOL_TEXT(u_hasBinaryProperty)) : nullptr;
    if (char_type == nullptr || has_binary_property == nullptr) {
      // The package depends on ICU; without it the installation is broken.
      (void)write_to_standard_error(std::string("specsplice: cannot load ") + kLibrary + "\n");
      internal_fault();
    }
    return IcuFunctions{reinterpret_cast<decltype(&u_charType)>(char_type),
                        reinterpret_cast<decltype(&u_hasBinaryProperty)>(has_binary_property)};
  }();
  return functions;
}

#else

// Where the library's run-time name is not known, it is linked.
const IcuFunctions& icu_functions() {
  static constexpr IcuFunctions functions{&u_charType, &u_hasBinaryProperty};
  return functions;
}

#endif

}  // namespace

bool is_hidden_in_display(std::int32_t code_point) {
  const IcuFunctions& icu = icu_functions();
  switch (icu.char_type(code_point)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return code_point != U' ';
    default:
      return icu.has_binary_property(code_point, UCHAR_GRAPHEME_EXTEND);
  }
}

}  // namespace specsplice
