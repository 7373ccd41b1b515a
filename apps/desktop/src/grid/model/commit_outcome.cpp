/*
 * Translates grid events and the end of a commit into the tab events that the workspace handles.
 * commit_event chooses between a toast for success, a plain message for a task that died, and the
 * wording of commit_failure for an error the commit itself reported. passed_on is separate and
 * maps one event type to another without keeping state.
 */
#include "grid/model/commit_outcome.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <variant>

#include "app/spawn.hpp"
#include "tavix/edit/apply.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::grid {

bool keeps_statements(std::string_view engine) {
  const std::string e = tavix_core::chars::lowered(engine);
  return e == "myisam" || e == "aria" || e == "memory";
}

std::pair<std::string, std::string> commit_failure(const tavix_core::Error& error, bool keeps) {
  // Either reason is enough to drop the "nothing was changed" claim: the engine does not roll
  // back, or the error leaves the outcome open.
  const bool unknown = keeps || tavix_core::edit::commit_outcome_unknown(error);
  std::string text = error.text();
  if (!unknown) return {"Commit failed — nothing was changed", std::move(text)};
  return {"Commit failed", text + "\n\nEarlier changes may already be applied."};
}

app::TabEvent commit_event(const tavix_core::Result<std::uint64_t>& outcome, bool keeps) {
  if (outcome.ok()) return app::tab_event::Toast{fmt::format("Committed · {} row(s) affected", outcome.value())};
  // A task that died says nothing of what the server kept.
  if (ui::task_died(outcome.error()))
    return app::tab_event::ShowModal{app::Modal::message("Commit failed", outcome.error().text())};
  // Reached only after success and a dead task are ruled out, so the error tells something about
  // the commit itself.
  auto [title, text] = commit_failure(outcome.error(), keeps);
  return app::tab_event::ShowModal{app::Modal::message(std::move(title), std::move(text))};
}

std::optional<app::TabEvent> passed_on(const GridEvent& event) {
  namespace ge = grid_event;
  namespace te = app::tab_event;
  return std::visit(
      [](const auto& e) -> std::optional<app::TabEvent> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ge::SelectionChanged>) {
          return te::SelectionChanged{};
        } else if constexpr (std::is_same_v<E, ge::EditsChanged>) {
          return te::Changed{};
        } else if constexpr (std::is_same_v<E, ge::ShowText>) {
          return te::ShowModal{app::Modal::text_view(e.column, e.text, true)};
        } else if constexpr (std::is_same_v<E, ge::Toast>) {
          return te::Toast{e.text};
        } else if constexpr (std::is_same_v<E, ge::ShowView>) {
          return te::ShowModal{
              app::Modal::hosted(static_cast<QObject*>(e.view.get()), static_cast<QObject*>(e.focus.get()), e.width)};
        } else if constexpr (std::is_same_v<E, ge::OpenQuery>) {
          return te::OpenQuery{e.sql};
        } else {
          // A new alternative added to GridEvent compiles into this branch and yields none, so the
          // compiler gives no reminder to handle it above.
          return std::nullopt;
        }
      },
      event);
}

}  // namespace tavix::grid
