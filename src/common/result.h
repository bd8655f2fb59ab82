// Errors travel as values between rooms; only the command runner turns them into output
// and an exit status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace common {

// What the user is told, status 1, wherever memory ran out: inside a command, or in what the
// process does around it.
inline constexpr std::string_view kNotEnoughMemory = "Not enough memory to complete the command";

struct Error {
  // The whole message the user sees.
  std::string text;
  // True when the option parser has already written its message and usage listing to
  // standard error: nothing more is printed and the process ends with status 2.
  bool usage = false;
  // True when the text is the other side's own answer (a host call that the host answered
  // with an error), false when the call itself failed: not sent, no answer, or one that
  // could not be read. Callers give advice for the first and report the second as it is.
  bool answered = false;
  // True when the command has shown all there is to say (a check that listed failures, a diff
  // asked to fail when it found differences): nothing more is printed, and the status is 1.
  bool shown = false;

  static Error Usage() { return Error{"", true}; }
  static Error Shown() { return Error{"", false, false, true}; }
  static Error Answered(std::string text) { return Error{std::move(text), false, true}; }
};

// The outcome of a step that yields no value: success when default-constructed, a failure
// when made from an Error. It reads like Result (ok() is true on success), and an ignored one
// is a compiler warning, since a dropped failure is a silent one.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !error_.has_value(); }

  // Only on a failure; asking a success for its error throws, as Result does.
  const Error& error() const { return error_.value(); }

 private:
  std::optional<Error> error_;
};

inline Status Fail(std::string text) { return Error{std::move(text), false}; }

// A value or an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace common
