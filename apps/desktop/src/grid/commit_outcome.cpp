/*
 * Words a failed commit: either an engine that keeps earlier statements or an error with an
 * unknown outcome is enough to replace the "nothing was changed" title with a warning.
 */
#include "grid/commit_outcome.hpp"

#include "tavix/edit/apply.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::grid {

bool keeps_statements(std::string_view engine) {
  // An empty or unlisted name yields false.
  const std::string e = tavix_core::chars::lowered(engine);
  return e == "myisam" || e == "aria" || e == "memory";
}

std::pair<std::string, std::string> commit_failure(const tavix_core::Error& error, bool keeps) {
  const bool unknown = keeps || tavix_core::edit::commit_outcome_unknown(error);
  std::string text = error.text();
  if (!unknown) return {"Commit failed — nothing was changed", std::move(text)};
  return {"Commit failed", text + "\n\nEarlier changes may already be applied."};
}

}  // namespace tavix::grid
