#pragma once
// Racing two awaitables, and time limits built on it.

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "tavix/lib/error.hpp"
#include "tavix/runtime/detail/completion.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core {

namespace detail {

template <class A, class B>
struct RaceState {
  using Out = std::variant<Value<A>, Value<B>>;
  using Done = UniqueFunction<void(std::exception_ptr, std::optional<Out>)>;

  explicit RaceState(const asio::any_io_executor& ex) : strand(strand_of(ex)) {}

  // The caller's own strand (a spawned task's, another race's) serves: the
  // caller waits while the arms run. Else a new one.
  static asio::strand<asio::any_io_executor> strand_of(const asio::any_io_executor& ex) {
    if (const auto* own = ex.target<asio::strand<asio::any_io_executor>>()) return *own;
    return asio::make_strand(ex);
  }

  // Everything below runs on the strand.
  template <std::size_t I, class V>
  void finish(std::optional<V> value, std::exception_ptr error) {
    if (finished[I]) return;
    finished[I] = true;
    if (winner < 0) {
      winner = static_cast<int>(I);
      if (error) {
        this->error = error;
      } else {
        out.emplace(std::in_place_index<I>, std::move(*value));
      }
      if (started[1 - I] && !finished[1 - I]) signals[1 - I].emit(asio::cancellation_type::terminal);
    }
    settle();
  }

  void settle() {
    if (finished[0] && finished[1] && done) {
      auto complete = std::move(done);
      complete(error, std::move(out));
    }
  }

  void cancel_all(asio::cancellation_type type) {
    for (std::size_t i = 0; i < 2; ++i) {
      if (started[i] && !finished[i]) signals[i].emit(type);
    }
  }

  asio::strand<asio::any_io_executor> strand;
  std::array<asio::cancellation_signal, 2> signals;
  bool started[2] = {false, false};
  bool finished[2] = {false, false};
  int winner = -1;
  std::optional<Out> out;
  std::exception_ptr error;
  Done done;
};

template <std::size_t I, class T, class State>
asio::awaitable<void> race_arm(std::shared_ptr<State> state, asio::awaitable<T> work) {
  std::optional<Value<T>> value;
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(work);
      value.emplace();
    } else {
      value.emplace(co_await std::move(work));
    }
  } catch (...) {
    error = std::current_exception();
  }
  state->template finish<I>(std::move(value), error);
}

template <std::size_t I, class T, class State>
void start_arm(const std::shared_ptr<State>& state, asio::awaitable<T> work) {
  if (state->winner >= 0) {
    // The other arm already won: this one never starts.
    state->finished[I] = true;
    return;
  }
  state->started[I] = true;
  asio::co_spawn(state->strand, race_arm<I, T>(state, std::move(work)),
                 asio::bind_cancellation_slot(state->signals[I].slot(), [state](std::exception_ptr error) {
                   // Reached without race_arm having finished only when the arm
                   // was cancelled before it started.
                   if (error) state->template finish<I, Value<T>>(std::nullopt, error);
                 }));
}

/// After a time limit's timer ended first: a timer that was cancelled
/// before either arm ended means the race itself was cancelled, which the
/// caller hears as operation_aborted, as from any cancelled wait.
inline void throw_if_aborted(bool limit_passed) {
  if (!limit_passed) throw std::system_error(make_error_code(asio::error::operation_aborted));
}

}  // namespace detail

/// Runs `a` and `b` at once; the first to finish wins and the other is
/// cancelled (its pending wait throws operation_aborted). Returns the winner's
/// value at index 0 for `a` or 1 for `b` (std::monostate for void), or
/// rethrows the winner's exception. It returns only after the loser has ended,
/// so both may refer to the caller's locals; an awaitable that ignores
/// cancellation delays the return until it finishes by itself. Cancelling the
/// race cancels both. Both arms run on one strand, never at the same time:
/// the caller's own when its executor is a strand (as in a spawned task),
/// else a new strand of the caller's executor.
template <class A, class B>
asio::awaitable<std::variant<detail::Value<A>, detail::Value<B>>> race(asio::awaitable<A> a, asio::awaitable<B> b) {
  using State = detail::RaceState<A, B>;
  using Out = typename State::Out;
  auto state = std::make_shared<State>(co_await asio::this_coro::executor);
  auto initiate = [state](auto handler, asio::awaitable<A> a, asio::awaitable<B> b) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    state->done = detail::bind_completion<std::exception_ptr, std::optional<Out>>(std::move(handler));
    if (slot.is_connected()) {
      slot.assign([state](asio::cancellation_type type) {
        asio::dispatch(state->strand, [state, type] { state->cancel_all(type); });
      });
    }
    asio::dispatch(state->strand, [state, a = std::move(a), b = std::move(b)]() mutable {
      detail::start_arm<0, A>(state, std::move(a));
      detail::start_arm<1, B>(state, std::move(b));
      state->settle();
    });
  };
  auto out = co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, std::optional<Out>)>(
      std::move(initiate), asio::use_awaitable, std::move(a), std::move(b));
  co_return std::move(*out);
}

/// Runs `work` with a time limit: its value, or none when `limit` passed first
/// (then `work` was cancelled). For void work: true when it finished in time.
/// Cancelling the call cancels `work` and throws operation_aborted (or what
/// `work` threw first). The timer of a `work` that wins throws nothing.
template <class T>
asio::awaitable<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>> with_timeout(Duration limit,
                                                                                            asio::awaitable<T> work) {
  auto outcome = co_await race(std::move(work), detail::time_limit(limit));
  if (outcome.index() != 0) detail::throw_if_aborted(std::get<1>(outcome));
  if constexpr (std::is_void_v<T>) {
    co_return outcome.index() == 0;
  } else {
    if (outcome.index() != 0) co_return std::nullopt;
    co_return std::optional<T>(std::move(std::get<0>(outcome)));
  }
}

/// Runs `work` with a time limit and gives `on_timeout` when the limit passes
/// first, e.g. `with_timeout(12s, connect(...), Error::friendly("Timed out after 12 s"))`.
template <class T>
asio::awaitable<Result<T>> with_timeout(Duration limit, asio::awaitable<Result<T>> work, Error on_timeout) {
  auto outcome = co_await race(std::move(work), detail::time_limit(limit));
  if (outcome.index() != 0) {
    detail::throw_if_aborted(std::get<1>(outcome));
    co_return std::move(on_timeout);
  }
  co_return std::move(std::get<0>(outcome));
}

}  // namespace tavix_core
