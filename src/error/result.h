// A value or one error (a YamlError unless said), with std::expected's member
// names.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "error/yaml_error.h"

namespace specsplice {

// Holds exactly one of a T or an E in a variant. Both constructors are implicit, so a function
// returning Result<T> can simply return a T or a YamlError.
template <typename T, typename E = YamlError>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Access goes through std::get, so value(), * or -> on a failed result throws
  // std::bad_variant_access, and error() on a successful one does the same.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // The rvalue forms move out and leave the Result holding a moved-from value; the RETURN_IF_ERROR
  // macro below relies on the error form.
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  // Success is an empty optional, so a default-constructed Result<void> means success; error()
  // requires a failed result.
  Result() = default;
  Result(E error) : error_(std::move(error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }

  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace specsplice

// Returns the error of a failed result from the enclosing function, as
// abseil's RETURN_IF_ERROR does.
#define SPECSPLICE_RETURN_IF_ERROR(expression)                         \
  do {                                                                 \
    if (auto specsplice_result_ = (expression); !specsplice_result_) { \
      return std::move(specsplice_result_).error();                    \
    }                                                                  \
  } while (false)
