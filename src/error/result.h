// A value or one YamlError, with std::expected's member names.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "error/yaml_error.h"

namespace specsplice {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(YamlError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  YamlError& error() & { return std::get<1>(state_); }
  const YamlError& error() const& { return std::get<1>(state_); }
  YamlError&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, YamlError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(YamlError error) : error_(std::move(error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }

  YamlError& error() & { return *error_; }
  const YamlError& error() const& { return *error_; }
  YamlError&& error() && { return std::move(*error_); }

 private:
  std::optional<YamlError> error_;
};

}  // namespace specsplice
