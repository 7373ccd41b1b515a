/*
 * Builds the errors for a task that threw or whose result is gone, adding what() only for
 * exceptions derived from std::exception.
 */
#include "tavix/runtime/join_handle.hpp"

#include <fmt/format.h>

namespace tavix_core::detail {

Error task_failed_error(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined, so it is handled first.
  if (!error) return Error::message(std::string(kTaskFailedText));
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return Error::message(::fmt::format("{}: {}", kTaskFailedText, e.what()));
  } catch (...) {
    return Error::message(std::string(kTaskFailedText));
  }
}

Error task_taken_error() { return Error::message("The task's result was already taken"); }

}  // namespace tavix_core::detail
