#pragma once
// Result<T>: a value or an Error. Fallible calls return it and callers either handle the
// error where they are or pass it up with BH_TRY. (std::expected is not in our standard
// library yet; this is the subset we need.)

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "io/error.h"

namespace bh {

// Marks an error at a return site: `return fail(Error::FileNotFound);`
struct Failure {
  Error error;
};
constexpr Failure fail(Error error) noexcept { return Failure{error}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Failure failure) : m_storage(std::in_place_index<1>, failure.error) {}  // NOLINT
  template <typename U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result>)
  Result(U&& value) : m_storage(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT

  bool ok() const noexcept { return m_storage.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  Error error() const noexcept {
    assert(!ok() && "error() on a successful result");
    return std::get<1>(m_storage);
  }
  T& value() & {
    assert(ok() && "value() on a failed result");
    return std::get<0>(m_storage);
  }
  const T& value() const& {
    assert(ok() && "value() on a failed result");
    return std::get<0>(m_storage);
  }
  T&& value() && {
    assert(ok() && "value() on a failed result");
    return std::get<0>(std::move(m_storage));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T value_or(T fallback) const& { return ok() ? std::get<0>(m_storage) : std::move(fallback); }

 private:
  std::variant<T, Error> m_storage;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : m_error(failure.error), m_failed(true) {}  // NOLINT

  bool ok() const noexcept { return !m_failed; }
  explicit operator bool() const noexcept { return ok(); }
  Error error() const noexcept {
    assert(m_failed && "error() on a successful result");
    return m_error;
  }

 private:
  Error m_error{};
  bool m_failed = false;
};

using Status = Result<void>;

}  // namespace bh

// Evaluates a Result expression; on failure returns its error from the enclosing function.
#define BH_TRY(expr)                                          \
  do {                                                        \
    auto bh_try_result_ = (expr);                             \
    if (!bh_try_result_.ok()) return ::bh::fail(bh_try_result_.error()); \
  } while (0)

#define BH_CONCAT_INNER_(a, b) a##b
#define BH_CONCAT_(a, b) BH_CONCAT_INNER_(a, b)
// BH_TRY_ASSIGN(auto file, io.open_file(path)); declares `file` with the value on success.
#define BH_TRY_ASSIGN(decl, expr) BH_TRY_ASSIGN_IMPL_(BH_CONCAT_(bh_try_, __LINE__), decl, expr)
#define BH_TRY_ASSIGN_IMPL_(tmp, decl, expr)              \
  auto tmp = (expr);                                      \
  if (!tmp.ok()) return ::bh::fail(tmp.error());          \
  decl = std::move(tmp).value()
