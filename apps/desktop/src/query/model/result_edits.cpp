// Editing a query's result: whether it maps onto one base table with a key,
// the refusal texts, and the commit of the staged edits.

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "query/model/query_tab.hpp"

#include "app/spawn.hpp"
#include "grid/model/commit_outcome.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/edit/apply.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/confirm.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::query::model {

using tavix_core::Result;

namespace {

// What the key lookup brings back to the UI thread.
struct KeyLookup {
  // Column names as the table spells them, not as result positions. An empty list is no failure:
  // setup_result_edits then falls back on the result's own primary key flags.
  std::vector<std::string> keys;
  std::shared_ptr<const tavix_core::Catalog> catalog;
  // This and is_view stay false unless the engine query, which only the MySQL driver gets, answers
  // with a row.
  bool non_transactional = false;
  bool is_view = false;
};

// The parameters are taken by value because the coroutine outlives the caller's locals: its frame
// keeps the session and both names alive across each co_await. A failed key or catalog read ends
// the lookup with that error.
asio::awaitable<Result<KeyLookup>> look_up_keys(std::shared_ptr<tavix_core::Session> session, std::string database,
                                                std::string table) {
  KeyLookup out;
  auto keys = co_await tavix_core::edit::row_key(session, database, table);
  if (!keys) co_return std::move(keys).error();
  out.keys = std::move(keys).value();
  auto catalog = co_await tavix_core::catalog::load(session, database, false);
  if (!catalog) co_return std::move(catalog).error();
  out.catalog = std::move(catalog).value();
  if (session->driver() == tavix_core::Driver::Mysql) {
    const auto& q = session->value_quoting();
    namespace sql = tavix_core::sql;
    auto engine = co_await session->query_text(
        database, fmt::format("SELECT ENGINE, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = {} AND "
                              "TABLE_NAME = {}",
                              sql::quote_value_for(tavix_core::Driver::Mysql, database, q),
                              sql::quote_value_for(tavix_core::Driver::Mysql, table, q)));
    // A failed or empty answer doesn't fail the lookup; the result just stays marked as a
    // transactional base table.
    if (engine && !engine->rows.empty()) {
      out.non_transactional = grid::keeps_statements(engine->s(0, 0));
      out.is_view = engine->s(0, 1) == "VIEW";
    }
  }
  co_return out;
}

}  // namespace

// Works in two stages. What the column metadata can rule out is refused at once; otherwise the
// view goes to Checking and the callback gives the verdict when look_up_keys returns.
void QueryTab::setup_result_edits(std::size_t index) {
  if (index >= views_.size()) return;
  ResultView& view = views_[index];
  const auto& result = view.result;
  // The empty reason makes sync_readonly_reasons fall back on its general sentence.
  if (view.plan || result->columns().empty() || result->error()) {
    view.editability = Editability::read_only("");
    return;
  }
  const auto& cols = result->columns();
  // The first column sets the schema and table that every other column has to match below.
  const std::string database = cols.front().schema, table = cols.front().org_table;
  std::set<std::string> tables;
  // The set drops repeats and sorts: columns from orders, orders and customers give two names and
  // the refusal "it joins several tables (customers, orders)".
  for (const auto& c : cols)
    if (!c.org_table.empty()) tables.insert(c.org_table);
  if (tables.size() >= 2) {
    view.editability = Editability::read_only(fmt::format("it joins several tables ({})", fmt::join(tables, ", ")));
    sync_readonly_reasons();
    return;
  }
  bool plain = !table.empty();
  std::vector<std::string> expressions;
  // One column without an origin is enough to refuse the whole result. If id comes from items and
  // total has an empty org_name, the reason reads "it uses expressions (total)". At most three
  // names are listed.
  for (const auto& c : cols) {
    if (c.org_name.empty() || c.org_table != table || c.schema != database) plain = false;
    if ((c.org_table.empty() || c.org_name.empty()) && expressions.size() < 3) expressions.push_back(c.name);
  }
  if (!plain) {
    view.editability = Editability::read_only(fmt::format("it uses expressions ({})", fmt::join(expressions, ", ")));
    sync_readonly_reasons();
    return;
  }
  // commit and show_preview return early on a grid without a target, so it is set as soon as the
  // table is known.
  view.grid->target = std::pair(database, table);
  view.grid->session = session_;
  if (!session_ || session_->config().read_only) {
    view.editability = Editability::read_only("read-only connection");
    sync_readonly_reasons();
    return;
  }
  view.editability.state = Editability::State::Checking;
  view.editability.reason.clear();
  // Weak, so that a pending lookup doesn't keep a replaced result in memory.
  std::weak_ptr<tavix_core::ResultSet> shown = result;
  ui::spawn_for<QueryTab, Result<KeyLookup>>(
      shared_from_this(), fg_, look_up_keys(session_, database, table),
      [index, shown, table](QueryTab& tab, Result<KeyLookup> outcome) {
        // Another run may have refilled views_ in the meantime, so the index alone proves nothing:
        // the verdict is dropped unless the same result still sits there.
        if (index >= tab.views_.size() || tab.views_[index].result != shown.lock()) return;
        if (!outcome.ok() && ui::task_died(outcome.error())) return;
        ResultView& v = tab.views_[index];
        // Each verdict from here on goes through finish, so that the view's state, the grids'
        // reason texts and the screen change together.
        auto finish = [&](Editability e) {
          v.editability = std::move(e);
          tab.sync_readonly_reasons();
          tab.redraw();
        };
        if (!outcome.ok()) return finish(Editability::read_only("couldn't read the table's keys"));
        const KeyLookup& found = outcome.value();
        const auto& catalog_cols = found.catalog->columns(table);
        // The catalog lists a view's columns too: the table type tells.
        if (catalog_cols.empty() || found.is_view)
          return finish(Editability::read_only(fmt::format("{} is a view, not a base table", table)));
        const auto& cols = v.result->columns();
        std::vector<std::string> keys = found.keys;
        // Names are collected by org_name because the mapping below compares with org_name.
        if (keys.empty())
          for (const auto& c : cols)
            if (c.primary_key) keys.push_back(c.org_name);
        if (keys.empty()) return finish(Editability::read_only(fmt::format("{} has no primary or unique key", table)));
        // Every key column has to be in the result, or a row could not be identified. With keys id
        // and region and columns region, name, id, mapped becomes 2, 0. An aliased key column
        // still matches, since its label isn't compared.
        std::vector<std::size_t> mapped;
        for (const auto& k : keys) {
          auto it = std::find_if(cols.begin(), cols.end(), [&](const auto& c) { return c.org_name == k; });
          if (it == cols.end())
            return finish(
                Editability::read_only(fmt::format("select the key column {} to edit", fmt::join(keys, ", "))));
          mapped.push_back(static_cast<std::size_t>(it - cols.begin()));
        }
        std::vector<grid::ColEdit> rules;
        // One rule per result column, in column order. The catalog's entry is preferred, and the
        // result's metadata serves for a column the catalog doesn't list.
        for (const auto& c : cols) {
          auto info = std::find_if(catalog_cols.begin(), catalog_cols.end(),
                                   [&](const auto& ci) { return ci.name == c.org_name; });
          rules.push_back(info != catalog_cols.end() ? grid::ColEdit::from_info(*info) : grid::ColEdit::from_meta(c));
        }
        auto& g = *v.grid;
        g.col_edits = std::move(rules);
        // Starts with nothing staged; commit ignores a grid that has no edits object.
        g.edits = grid::Edits{};
        g.edits->keys = std::move(mapped);
        g.editable = true;
        v.non_transactional = found.non_transactional;
        g.discard_edits();  // tells the owner: EditsChanged, and a repaint
        finish(Editability::editable(table));
      });
}

// Recomputes the text of every view, so it can be called after any change of state. Undecided and
// Editable leave the reason unset, which also clears an earlier "Checking" text.
void QueryTab::sync_readonly_reasons() {
  for (auto& view : views_) {
    std::optional<std::string> reason;
    const auto& e = view.editability;
    if (e.state == Editability::State::Checking) {
      reason = "Checking whether this result can be edited…";
    } else if (e.state == Editability::State::ReadOnly) {
      // Compared with the literal set in setup_result_edits: the two strings must stay identical,
      // or the general sentence appears instead.
      if (e.reason == "read-only connection") {
        reason = "Read-only connection — editing is off";
      } else if (e.reason.empty()) {
        reason = "This result can't be edited";
      } else {
        reason = fmt::format("This result can't be edited: {}", e.reason);
      }
    }
    view.grid->readonly_reason = std::move(reason);
  }
}

void QueryTab::commit() {
  if (active >= views_.size()) return;
  ResultView& view = views_[active];
  auto grid = view.grid;
  if (!grid->target || !grid->edits || !grid->result()) return;
  if (committing || grid->edits->count() == 0) return;
  const auto [database, table] = *grid->target;
  // A snapshot: the changes, the counts in the question and the SQL in the dialog all come from
  // this copy, so what the user confirms is what gets applied, even if the grid changes meanwhile.
  const grid::Edits edits = *grid->edits;
  auto changes = edits.to_changes(*grid->result());
  const std::uint64_t updated = edits.updated_count(), inserted = edits.inserted.size(), deleted = edits.deleted.size();
  const auto& profile = session_->config();
  const bool production = profile.environment == tavix_core::config::Environment::Production;
  const auto text = tavix_core::sql::edits_confirmation(updated, inserted, deleted, profile.safe_mode, production);
  const bool non_transactional = view.non_transactional;
  // Weak, so an open dialog doesn't keep a closed tab alive; confirming then does nothing. The
  // grid is held strongly and survives a run that replaces the views.
  std::weak_ptr<QueryTab> weak = shared_from_this();
  // Init-captures: clang 14 cannot capture a structured binding.
  auto act = [weak, changes, database = database, table = table, grid, non_transactional] {
    if (auto self = weak.lock()) self->apply_commit(changes, database, table, grid, non_transactional);
  };
  // No text means that no confirmation is called for, and the commit starts right away.
  if (!text) return act();
  app::Modal m;
  m.kind = app::Modal::Kind::Confirm;
  m.title = *text;
  m.body = tavix_core::edit::preview_for(dialect(), database, table, edits.to_changes(*grid->result()),
                                         session_->value_quoting());
  m.ok_label = production ? "Commit on Production" : "Commit";
  // Three updates outside production are not marked as dangerous; a single deleted row is.
  m.danger = production || deleted > 0;
  m.on_ok = std::make_shared<const std::function<void()>>(std::move(act));
  send(app::tab_event::ShowModal{std::move(m)});
}

void QueryTab::show_preview(grid::DataGrid& grid) {
  if (!grid.target || !grid.edits || !grid.result() || !session_) return;
  app::Modal m;
  m.kind = app::Modal::Kind::Text;
  m.title = "Preview SQL";
  m.text = tavix_core::edit::preview_for(dialect(), grid.target->first, grid.target->second,
                                         grid.edits->to_changes(*grid.result()), session_->value_quoting());
  send(app::tab_event::ShowModal{std::move(m)});
}

void QueryTab::apply_commit(std::vector<tavix_core::RowChange> changes, std::string database, std::string table,
                            std::shared_ptr<grid::DataGrid> grid, bool non_transactional) {
  // Checked again after commit's own test, because a dialog may be confirmed while another commit
  // is under way.
  if (committing) return;
  committing = true;
  ui::spawn_for<QueryTab, Result<std::uint64_t>>(
      shared_from_this(), fg_,
      tavix_core::edit::apply_changes(session_, std::move(database), std::move(table), std::move(changes)),
      [grid, non_transactional](QueryTab& tab, Result<std::uint64_t> outcome) {
        tab.committing = false;
        const bool committed = outcome.ok();
        // After a failure the staged edits stay in the grid, so the user can correct them and
        // commit again.
        if (committed) grid->discard_edits();
        tab.send(grid::commit_event(outcome, non_transactional));
        if (committed) {
          Request again;
          // Only reads are repeated: after a run of an UPDATE and a SELECT, just the SELECT goes
          // again, so the refetch doesn't write twice. With no read among the statements nothing
          // is rerun.
          for (const auto& s : tab.statements_)
            if (tavix_core::sql::classify_for(s, tab.dialect()).kind == tavix_core::sql::Kind::Read)
              again.statements.push_back(s);
          if (!again.statements.empty()) tab.execute(std::move(again), false, false);
        }
        tab.redraw();
      });
  redraw();
}

}  // namespace tavix::query::model
