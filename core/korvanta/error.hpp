#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvanta {

// The one error type of the program. Its text (message()) is the only thing about
// a failure that the user ever sees, and this is the only place where it is formed.
class AppError {
 public:
  // Declared in this order on purpose: callers and tests rely on it.
  enum class Kind {
    Database,
    Keychain,
    Network,
    InvalidResponse,
    MissingCredentials,
    DataForSeo,
    Message,
  };

  // The first four carry the outside component's own message, whole.
  static AppError database(std::string detail);
  static AppError keychain(std::string detail);
  static AppError network(std::string detail);
  static AppError invalid_response(std::string detail);
  static AppError missing_credentials();
  static AppError dataforseo(std::int64_t code, std::string message);
  // A ready sentence, shown alone.
  static AppError message(std::string text);

  Kind kind() const { return kind_; }
  bool is_missing_credentials() const { return kind_ == Kind::MissingCredentials; }
  // The DataForSEO status code; 0 for every other kind.
  std::int64_t code() const { return code_; }
  // The carried detail or message, without the variant's prefix.
  const std::string& detail() const { return detail_; }

  // The user-facing text of the error.
  std::string message() const;

  friend bool operator==(const AppError&, const AppError&) = default;

 private:
  AppError(Kind kind, std::string detail, std::int64_t code = 0)
      : kind_(kind), detail_(std::move(detail)), code_(code) {}

  Kind kind_;
  std::string detail_;
  std::int64_t code_ = 0;
};

// std::expected's surface, since g++ 12 has none in C++20.
template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E = AppError>
class [[nodiscard]] Result {
 public:
  Result() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
           !std::is_same_v<std::decay_t<U>, T>) Result(U&& value)
      : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  template <class G>
  Result(Unexpected<G> u) : state_(std::in_place_index<1>, E(std::move(u.error))) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class G>
  Result(Unexpected<G> u) : error_(E(std::move(u.error))) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  void operator*() const {}

  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

// The text of a caught exception: its what() or "unknown failure".
std::string exception_text(const std::exception_ptr& error);

}  // namespace korvanta
