// What opening or checking something gives back: a value, or the one-line reason it could not be
// had. A Failure converts to a Result of any type, so a reason passes up unchanged:
//   if (!sheet.ok()) return sheet.failure();
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform {

// A one-line reason, without the name of what it is about (the caller prefixes that).
struct Failure {
  std::string reason;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}           // NOLINT: a value
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT: a reason
  // A result of a type that converts to T (a derived disc for a Disc).
  template <class U>
  Result(Result<U>&& other)  // NOLINT: as U converts
      : state_(other.ok() ? State(std::in_place_index<0>, std::move(other).value())
                          : State(std::in_place_index<1>, other.failure())) {}

  bool ok() const { return state_.index() == 0; }
  // The reason; only when !ok().
  const std::string& error() const { return std::get<1>(state_).reason; }
  Failure failure() const { return std::get<1>(state_); }

  // The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  using State = std::variant<T, Failure>;
  State state_;
};

}  // namespace platform
