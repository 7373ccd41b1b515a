// The designer's load and apply handlers and the apply request.

#include <algorithm>

#include <fmt/format.h>

#include "designer/model/designer.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/sql/confirm.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::designer {

using tavix_core::chars::iequals;
using Kind = ApplyState::Kind;

// Checks whether the pending statements may run and returns a run for the caller to carry out. An
// empty result means nothing was started; apply then holds the refusal or the question, or is
// unchanged if a run is under way or there is nothing to do.
std::optional<ApplyRun> Designer::request_apply() {
  if (running || apply.kind == Kind::Applying) return std::nullopt;
  if (profile.read_only) {
    apply = ApplyState::failed("This connection is read-only: structure changes can't be applied.");
    return std::nullopt;
  }
  if (const auto errors = error_count(); errors > 0) {
    apply = ApplyState::failed(fmt::format("Fix {} error(s) first.", errors));
    return std::nullopt;
  }
  if (statements.empty()) return std::nullopt;
  const bool production = profile.environment == tavix_core::config::Environment::Production;
  for (const auto& statement : statements) {
    // The first statement that needs confirmation stops the search, so one question stands for the
    // whole list.
    if (auto question = tavix_core::sql::confirmation_for(statement, profile.safe_mode, production, profile.driver)) {
      apply = ApplyState::confirm(std::move(*question));
      // Keeps the exact statements the question was about, so confirm_run can tell whether they
      // have changed since.
      confirmed = statements;
      return std::nullopt;
    }
  }
  return run_apply();
}

// Runs only if the statements still equal the confirmed ones and no errors have appeared.
std::optional<ApplyRun> Designer::confirm_run() {
  if (apply.kind != Kind::Confirm) return std::nullopt;
  if (confirmed == statements && error_count() == 0) return run_apply();
  // The draft changed under the question: ask again about what it is now.
  apply = ApplyState::idle();
  confirmed.clear();
  return request_apply();
}

// Last gate before a run, shared by both paths; it refuses without a message, for instance when
// there is no console yet.
std::optional<ApplyRun> Designer::run_apply() {
  if (running || apply.kind == Kind::Applying || !console || profile.read_only) return std::nullopt;
  return start(statements);
}

// Marks the designer busy and packs what the run needs. running stays true until on_applied.
std::optional<ApplyRun> Designer::start(std::vector<std::string> run) {
  apply = ApplyState::applying();
  running = true;
  confirmed.clear();
  ApplyRun out;
  out.statements = std::move(run);
  out.server = meta.server;
  // The callback holds its own copies of original and draft, so edits made during the run do not
  // affect the statements it builds for the server it is given.
  out.build = [dialect = dialect, original = original, draft = draft](const ddl::ServerInfo& server) {
    return statements_for(*dialect, original, draft, server);
  };
  out.console = console;
  out.database = database;
  out.table = draft.name;
  if (original) out.original_name = original->name;
  out.created = !original;
  return out;
}

void Designer::cancel_confirm() {
  if (apply.kind != Kind::Confirm) return;
  apply = ApplyState::idle();
  confirmed.clear();
}

void Designer::dismiss_status() {
  // A pending question is kept; cancel_confirm is the way out of that. Dismissing an Applying
  // status only hides it: running still blocks a second run.
  if (apply.kind == Kind::Applying || apply.kind == Kind::Done || apply.kind == Kind::Failed)
    apply = ApplyState::idle();
}

// On failure the previous draft, console and catalog stay and only load_error is set. A load
// without a design means a new table: original is emptied, which start() later reads as a
// creation.
void Designer::on_loaded(tavix_core::Result<ddl::Loaded> outcome) {
  loading = false;
  if (!outcome.ok()) {
    load_error = outcome.error().text();
  } else {
    ddl::Loaded loaded = std::move(outcome).value();
    console = std::move(loaded.console);
    catalog = std::move(loaded.catalog);
    meta = std::move(loaded.meta);
    if (!loaded.design) {
      original.reset();
      draft = dialect->starter_table(database, meta);
    } else {
      // Copied before the next line moves the design away.
      original = *loaded.design;
      draft = std::move(*loaded.design);
    }
    load_error.reset();
  }
  reset_inputs();
  refresh();
}

namespace {

// A draft object whose loaded name is gone from the reload while its current
// name is there was renamed by a statement that ran: pair it by that name.
template <class T>
void rebase(std::vector<T>& draft, const std::vector<T>& loaded) {
  auto loaded_named = [&](const std::string& name) -> const T* {
    for (const auto& x : loaded)
      if (iequals(x.name, name)) return &x;
    return nullptr;
  };
  for (auto& x : draft) {
    // Say "a" was renamed to "b" in the draft and that statement ran: the reload has "b" but no
    // "a", so the original name becomes "b" and the rename is not pending any more. If the
    // original name is still loaded, the pairing stands.
    if (!x.original_name || loaded_named(*x.original_name)) continue;
    const T* now = loaded_named(x.name);
    if (!now) continue;
    // A loaded object that is already another draft object's original must not be paired twice.
    const bool claimed = std::any_of(draft.begin(), draft.end(), [&](const T& y) {
      return &y != &x && y.original_name && iequals(*y.original_name, now->name);
    });
    if (!claimed) x.original_name = now->name;
  }
}

}  // namespace

// Keeps the user's draft after a run that stopped midway and only corrects which loaded object
// each part stems from, so the next comparison covers just what is left.
void Designer::rebase_after_partial(const ddl::TableDesign& reloaded) {
  draft.original_name = reloaded.original_name ? reloaded.original_name : std::optional(reloaded.name);
  rebase(draft.columns, reloaded.columns);
  rebase(draft.indexes, reloaded.indexes);
  rebase(draft.foreign_keys, reloaded.foreign_keys);
}

// Ends a run. A failed outcome means no result came back at all; otherwise the run and the reload
// are judged separately, since either can fail alone. An event is returned only if all statements
// ran.
std::optional<DesignerEvent> Designer::on_applied(tavix_core::Result<ApplyOutcome> outcome, bool created) {
  running = false;
  if (!outcome.ok()) {
    refresh();
    apply = ApplyState::failed(fmt::format("Apply stopped before it finished: {}", outcome.error().text()));
    return std::nullopt;
  }
  ApplyOutcome result = std::move(outcome).value();
  const bool ran = result.run.ok();
  const bool reloaded = result.reload.ok();
  if (!reloaded) {
    // When creating a table failed, there may be no table to reload, so that case sets no load
    // error.
    if (ran || !created) load_error = fmt::format("Reload failed: {}", result.reload.error().text());
  } else {
    ddl::Loaded loaded = std::move(result.reload).value();
    console = std::move(loaded.console);
    if (loaded.catalog) catalog = std::move(loaded.catalog);
    if (loaded.design) {
      original = *loaded.design;
      // After a full run the draft is replaced by what the server now has; after a partial one it
      // still holds unapplied edits and is only rebased.
      if (ran) {
        draft = std::move(*loaded.design);
        reset_inputs();
      } else {
        rebase_after_partial(*original);
      }
    }
  }
  std::string text;
  if (ran) {
    const std::size_t n = result.run.count;
    text = fmt::format("Applied {}{}", statements_word(n),
                       reloaded ? " \xC2\xB7 structure reloaded" : " \xC2\xB7 reloading the structure failed");
  } else {
    // count is the number of statements that finished, so the failing one is the next: with 2 of 5
    // done the text says statement 3 of 5 failed and 1–2 already ran.
    const std::size_t i = result.run.count;
    const std::string rest =
        i == 0 ? std::string("Nothing was changed.")
               : fmt::format(
                     "Statements 1\xE2\x80\x93{} already ran (DDL can't be rolled back); the preview now "
                     "shows what's left.",
                     i);
    text = fmt::format("Statement {} of {} failed: {}\n{}", i + 1, result.count, *result.run.error, rest);
  }
  refresh();
  // Set after refresh(), so this status is the one that stands.
  apply = ran ? ApplyState::done(std::move(text)) : ApplyState::failed(std::move(text));
  if (!ran) return std::nullopt;
  return DesignerEvent{created, database, draft.name};
}

}  // namespace tavix::designer
