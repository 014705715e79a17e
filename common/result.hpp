#pragma once

// A value or the error text that says which step failed and why.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tavro {

struct Error {
  std::string text;
};

inline Error make_error(std::string text) {
  return Error{std::move(text)};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::move(value)) {}
  Result(Error error) : m_state(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(m_state); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(m_state); }
  const T& value() const& { return std::get<T>(m_state); }
  T&& value() && { return std::get<T>(std::move(m_state)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<Error>(m_state).text; }

 private:
  std::variant<T, Error> m_state;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace tavro
