/*
 * Turns a finished execution into the three numbers of a region count or a message, and words the
 * timeout message.
 */
#include "join_builder/model/count.hpp"

#include <fmt/format.h>

#include "tavix/ddl/common.hpp"
#include "tavix/session/execution.hpp"

namespace tavix::join_builder {

std::uint64_t count_cell(const std::optional<std::string>& cell) {
  if (!cell) return 0;
  return tavix_core::ddl::common::parse_u64(*cell).value_or(0);
}

Count count_of(const tavix_core::Execution& execution) {
  // An error wins over a result that is also present.
  if (auto error = execution.error()) return {Count::Message{*error}};
  const auto chosen = execution.main_result();
  if (!chosen) return {Count::Message{"No result"}};
  // Columns are read by position, so the query must select a_only, matched, b_only in that order.
  return {Count::Done{count_cell(chosen->full_text(0, 0)), count_cell(chosen->full_text(0, 1)),
                      count_cell(chosen->full_text(0, 2))}};
}

std::string timed_out_text(double seconds) {
  return ::fmt::format("Counting took longer than {} s and was stopped", seconds);
}

}  // namespace tavix::join_builder
