#pragma once
// Blocking work of the backup and restore runs on the runtime's blocking pool.

#include <exception>
#include <type_traits>

#include <asio/awaitable.hpp>

#include "tavix/lib/error.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::backup {

/// `fn` (returning a value) on the blocking pool; an exception or a
/// cancelled wait becomes its error.
template <class F>
asio::awaitable<Result<std::invoke_result_t<F&>>> blocking(F fn) {
  try {
    co_return co_await run_blocking(std::move(fn));
  } catch (...) {
    co_return ::tavix_core::detail::task_failed_error(std::current_exception());
  }
}

}  // namespace tavix_core::backup
