#pragma once
// The one error type of the core and the Result<T> that carries it.

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

namespace tavix_core {

/// A failure with its final user-facing sentence. Plain value; any thread.
class Error {
 public:
  /// The five variants, in their declared order.
  enum class Kind { Friendly, Server, Io, ReadOnly, Message };

  Error(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  static Error friendly(std::string text) { return {Kind::Friendly, std::move(text)}; }
  static Error server(std::string text) { return {Kind::Server, std::move(text)}; }
  static Error io(std::string text) { return {Kind::Io, std::move(text)}; }
  static Error read_only(std::string text) { return {Kind::ReadOnly, std::move(text)}; }
  static Error message(std::string text) { return {Kind::Message, std::move(text)}; }

  Kind kind() const { return kind_; }
  /// The whole message, printed unchanged by every display of the error.
  const std::string& text() const { return text_; }
  std::string to_string() const { return text_; }

  bool is_friendly() const { return kind_ == Kind::Friendly; }
  bool is_server() const { return kind_ == Kind::Server; }
  bool is_io() const { return kind_ == Kind::Io; }
  bool is_read_only() const { return kind_ == Kind::ReadOnly; }
  bool is_message() const { return kind_ == Kind::Message; }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Kind kind_;
  std::string text_;
};

/// Name of a variant ("Friendly", "Server", ...), for tests and developer lines.
std::string_view kind_name(Error::Kind kind);

/// A value or an Error. There is no std::expected in libstdc++ 12.
template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  // The constraint leaves copies and moves of Result to their own constructors.
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, Error> && !std::is_same_v<std::remove_cvref_t<U>, Result>)
      Result(U&& value)  // NOLINT(google-explicit-constructor,bugprone-forwarding-reference-overload)
      : v_(std::in_place_index<0>, std::forward<U>(value)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  Error&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, Error> v_;
};

/// Success or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }
  const Error& error() const& {
    assert(!ok());
    return *error_;
  }
  Error&& error() && {
    assert(!ok());
    return std::move(*error_);
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace tavix_core

template <>
struct fmt::formatter<tavix_core::Error> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const tavix_core::Error& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.text(), ctx);
  }
};

/// Returns the error of a Result expression from the enclosing function.
#define TAVIX_TRY(expr)                                         \
  do {                                                          \
    auto&& tavix_try_ = (expr);                                 \
    if (!tavix_try_.ok()) return std::move(tavix_try_).error(); \
  } while (0)

/// Declares `var` from a Result expression, or returns its error.
#define TAVIX_TRY_ASSIGN(var, expr)                                 \
  auto var##_result_ = (expr);                                      \
  if (!var##_result_.ok()) return std::move(var##_result_).error(); \
  auto var = std::move(var##_result_).value()
