#pragma once

// A value or the error text that says which step failed and why. Asking a
// success for its error, or a failure for its value, is a fault of the caller
// and stops the program at that call, not at a bad_variant_access later on.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tavro {

namespace result_detail {
[[noreturn]] inline void misuse(const char* what) {
  std::fprintf(stderr, "tavro: %s\n", what);
  std::abort();
}
}  // namespace result_detail

// What a caller may branch on; most failures are only reported, and carry
// `Failure`.
enum class ErrorKind { Failure, NotFound };

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::Failure;
};

inline Error make_error(std::string text, ErrorKind kind = ErrorKind::Failure) {
  return Error{std::move(text), kind};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::move(value)) {}
  Result(Error error) : m_state(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(m_state); }
  explicit operator bool() const { return ok(); }

  T& value() & { return expect_value(), *std::get_if<T>(&m_state); }
  const T& value() const& { return expect_value(), *std::get_if<T>(&m_state); }
  T&& value() && { return expect_value(), std::move(*std::get_if<T>(&m_state)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return expect_error(), std::get_if<Error>(&m_state)->text; }
  ErrorKind error_kind() const { return expect_error(), std::get_if<Error>(&m_state)->kind; }
  Error&& release_error() && { return expect_error(), std::move(*std::get_if<Error>(&m_state)); }

 private:
  void expect_value() const {
    if (!ok()) result_detail::misuse("value() of a Result that holds an error");
  }
  void expect_error() const {
    if (ok()) result_detail::misuse("error() of a Result that holds a value");
  }

  std::variant<T, Error> m_state;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace tavro

// The value of a Result, or return its error from the enclosing function (which
// returns any Result or Status). A statement expression, as GCC and Clang have.
#define TRY(expression)                                                               \
  ({                                                                                  \
    auto _tavro_try_result = (expression);                                            \
    if (!_tavro_try_result.ok()) return std::move(_tavro_try_result).release_error(); \
    std::move(_tavro_try_result).value();                                             \
  })
