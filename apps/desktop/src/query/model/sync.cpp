// The poll of a run: result views for new result sets, the confirmation the
// run stopped at, editability of finished views and the end of the run.

#include "grid/model/commit_outcome.hpp"
#include "query/model/query_tab.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"

namespace tavix::query::model {

void QueryTab::start_poll() {
  // A strong pointer in the callback would keep the tab alive for as long as the poll exists. The
  // callback returns false once the tab is gone or sync has finished.
  std::weak_ptr<QueryTab> weak = shared_from_this();
  poll_ = fg_.every(std::chrono::milliseconds(16), [weak] {
    auto self = weak.lock();
    return self && self->sync();
  });
}

void QueryTab::make_view(const std::shared_ptr<tavix_core::ResultSet>& result) {
  ResultView view;
  view.result = result;
  view.plan = is_plan_view(*result, dialect());
  view.grid = grid::DataGrid::create(grid::OwnerKind::Query, fg_, grid_services_);
  view.grid->session = session_;
  view.grid->set_result(result);
  // Needs at least one column; sync makes views only for results that have one.
  view.grid->table_name = result->columns().front().org_table;
  std::weak_ptr<QueryTab> weak = shared_from_this();
  view.subscription = view.grid->subscribe([weak](const grid::GridEvent& event) {
    if (auto self = weak.lock()) self->on_grid(event);
  });
  views_.push_back(std::move(view));
}

void QueryTab::ask_run_anyway(const std::string& confirmation) {
  auto [title, statement] = split_confirmation(confirmation);
  // A run that split its script again stopped in its own list.
  if (auto ran = execution_->statements()) statements_ = std::move(*ran);
  auto rest = remainder(statements_, confirmation, execution_->stopped_at());
  Request request;
  // The rest is the tail of the list, so the difference in size is where it starts. With 5
  // statements and 3 left, from is 2 and a batch at 3 moves to 1; a batch that starts before from
  // is left out.
  const std::size_t from = statements_.size() - rest.size();
  request.statements = std::move(rest);
  for (const auto& b : repeats_)
    if (b.first >= from) request.repeats.push_back({b.first - from, b.count, b.times});
  app::Modal modal;
  modal.kind = app::Modal::Kind::Confirm;
  modal.title = std::move(title);
  modal.body = std::move(statement);
  modal.ok_label = "Run Anyway";
  modal.danger = true;
  std::weak_ptr<QueryTab> weak = shared_from_this();
  // The request is captured by value, so the question still runs the right statements if
  // statements_ changes meanwhile.
  modal.on_ok = std::make_shared<const std::function<void()>>([weak, request] {
    if (auto self = weak.lock()) self->execute(request, true, false);
  });
  send(app::tab_event::ShowModal{std::move(modal)});
}

bool QueryTab::sync() {
  if (!execution_) return false;
  auto exec = execution_;  // a handler below may start another run
  // Read before the results: if the run ends in between, done is still false and the next poll
  // collects what was added.
  const bool done = exec->done();
  const std::uint64_t fingerprint = exec->fingerprint();
  if (fingerprint != seen_) {
    seen_ = fingerprint;
    for (auto& result : exec->results_from(results_.size())) {
      // Results without columns are kept here but get no view, so positions in results_ and views_
      // can differ.
      results_.push_back(result);
      if (!result->columns().empty()) {
        make_view(result);
        if (views_.size() == 1) active = 0;
      }
    }
    if (views_.empty() && done) active = 0;
    // The flag keeps later polls of the same run from asking again.
    if (auto confirmation = exec->needs_confirmation(); confirmation && !confirm_shown_) {
      confirm_shown_ = true;
      ask_run_anyway(*confirmation);
    }
    redraw();
  }
  // A handler started another run, so done belongs to the old one and must not reset the new run's
  // poll or announce its end.
  if (exec != execution_) return false;
  for (std::size_t i = 0; i < views_.size(); ++i) {
    auto& view = views_[i];
    // Each view is decided once, after its result has stopped running, which can be well before
    // the whole run is done.
    if (view.editability.state != Editability::State::Undecided || view.result->running()) continue;
    if (view.plan || view.result->columns().empty() || view.result->error()) {
      view.editability = Editability::read_only("");
    } else {
      setup_result_edits(i);
    }
  }
  if (!done) return true;
  poll_.reset();
  if (console_) {
    auto db = console_->database();
    // The run may have switched databases. The name is written through the pointer, so whoever
    // shares the cell sees it.
    if (!db.empty() && db != *database_) *database_ = std::move(db);
  }
  send(app::tab_event::Changed{});
  send(app::tab_event::SelectionChanged{});
  redraw();
  return false;
}

void QueryTab::on_grid(const grid::GridEvent& event) {
  auto passed = grid::passed_on(event);
  if (!passed) return;
  send(std::move(*passed));
  // The edit bar shows the new count; a new search list changes the match count.
  if (std::holds_alternative<grid::grid_event::SelectionChanged>(event) ||
      std::holds_alternative<grid::grid_event::EditsChanged>(event))
    redraw();
}

}  // namespace tavix::query::model
