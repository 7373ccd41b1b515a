/*
 * Drives one query tab from editor text to a running execution. run drops blank statements and
 * asks for parameter values, confirm_then_execute asks before statements that need it, execute
 * hands the request to the console, and observe resets the tab to follow the new execution.
 * Dialogs and console calls finish later through callbacks, which hold the tab weakly or receive
 * it from the spawn helper. Only one run is started at a time from these entry points, which check
 * idle() first, and a run that arrives before the console exists waits in pending_.
 */
#include "query/model/query_tab.hpp"

#include "app/spawn.hpp"
#include "query/model/editor_actions.hpp"
#include "tavix/export/text_table.hpp"
#include "tavix/fmt/fmt.hpp"

#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/split.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::query::model {

using tavix_core::Console;
using tavix_core::Result;
using tavix_core::Status;

// The tab has to live in a shared_ptr from the start, because its callbacks rely on
// shared_from_this().
std::shared_ptr<QueryTab> QueryTab::create(Init init, ui::Foreground& fg, QueryTabEnv env) {
  return std::shared_ptr<QueryTab>(new QueryTab(std::move(init), fg, std::move(env)));
}

QueryTab::QueryTab(Init init, ui::Foreground& fg, QueryTabEnv env)
    : fg_(fg),
      grid_services_(std::move(init.grid)),
      env_(std::move(env)),
      session_(std::move(init.session)),
      title_(std::move(init.title)),
      editor_(init.editor ? std::move(init.editor) : std::make_unique<TextEditor>()),
      database_(std::make_shared<std::string>(std::move(init.database))),
      databases_(std::make_shared<std::vector<std::string>>(std::move(init.databases))) {
  // Without a session the limit is 0, which the limit button shows as off.
  limit = session_ ? session_->config().auto_limit : 0;
  result_mode = init.result_mode;
  // The env lives in the tab: these defaults never outlive it.
  if (!env_.export_grid) env_.export_grid = [](grid::DataGrid& grid) { grid.open_export(false, false); };
  if (!env_.copy_all) env_.copy_all = [this] { copy_all_text(); };
  if (!env_.preview) env_.preview = [this](grid::DataGrid& grid) { show_preview(grid); };
  // The parameter memory may be shared through the env; a tab given none remembers values for
  // itself.
  if (!env_.params) env_.params = std::make_shared<ParamMemory>();
  if (!env_.ask_fix) env_.ask_fix = [](const std::string&, const std::string&) {};
  // Empty callbacks become no-ops, so they can be called without a test.
  for (auto* call : {&env_.save, &env_.library, &env_.ai, &env_.join, &env_.shown})
    if (!*call) *call = [] {};
}

QueryTab::~QueryTab() = default;

// Without a session the text is treated as MySQL.
tavix_core::Driver QueryTab::dialect() const { return session_ ? session_->driver() : tavix_core::Driver::Mysql; }

void QueryTab::send(app::TabEvent event) {
  if (on_event) on_event(std::move(event));
}

void QueryTab::redraw() {
  if (on_redraw) on_redraw();
}

void QueryTab::open_console() {
  // One console per tab and one attempt at a time; opening_ is cleared again when the attempt
  // ends, so a failed one can be repeated.
  if (!session_ || console_ || opening_) return;
  opening_ = true;
  ++opens_;
  std::optional<std::string> db;
  // An empty name is passed as no database rather than as a database called "".
  if (!database_->empty()) db = *database_;
  ui::spawn_for<QueryTab, Result<std::shared_ptr<Console>>>(
      shared_from_this(), fg_, session_->console(std::move(db)),
      [](QueryTab& tab, Result<std::shared_ptr<Console>> outcome) {
        tab.opening_ = false;
        if (outcome.ok()) {
          tab.console_ = std::move(outcome).value();
          *tab.database_ = tab.console_->database();
          // Runs the request that was waiting. Moving from an optional leaves it engaged, so it
          // must be reset, or the emptied request would still look like a waiting one.
          if (auto run = std::move(tab.pending_)) {
            tab.pending_.reset();
            tab.execute(std::move(run->request), run->confirmed, run->explain);
          }
          tab.send(app::tab_event::Changed{});
          return;
        }
        tab.send(app::tab_event::ShowModal{app::Modal::message("Couldn't open a console", outcome.error().text())});
      });
}

void QueryTab::use_database(std::string name) {
  if (!console_) return;
  // Keeps the console alive in this scope while the call is set up, independent of the member.
  auto console = console_;
  ui::spawn_for<QueryTab, Status>(
      shared_from_this(), fg_, console->use_database(name), [name](QueryTab& tab, Status outcome) {
        // The shown name changes only once the server has accepted the switch. A task that merely
        // died raises no dialog.
        if (outcome.ok()) {
          *tab.database_ = name;
        } else if (!ui::task_died(outcome.error())) {
          tab.send(app::tab_event::ShowModal{app::Modal::message("Couldn't switch database", outcome.error().text())});
        }
        tab.send(app::tab_event::Changed{});
        tab.redraw();
      });
}

// Chooses the database for a console not yet opened; open_console reads it later. Once there is a
// console, use_database is the way to switch.
void QueryTab::open_on(std::string name) {
  if (console_) return;
  *database_ = std::move(name);
  send(app::tab_event::Changed{});
}

EditorState QueryTab::selection_or_text() const {
  EditorState state;
  state.text = editor_->text();
  state.cursor = editor_->cursor();
  const std::size_t from = editor_->selection_start();
  const std::size_t to = editor_->selection_end();
  if (from < to) {
    // An offset may be used only at the start of a UTF-8 character or at the text's end; bytes of
    // the form 10xxxxxx continue a character. In "é" (C3 A9) offset 1 points at A9 and is refused.
    auto boundary = [&](std::size_t at) {
      return at <= state.text.size() &&
             (at == state.text.size() || (static_cast<unsigned char>(state.text[at]) & 0xC0) != 0x80);
    };
    // A refused selection becomes an empty string, not an absent one, so callers still see a
    // selection and do not fall back to the statement at the cursor.
    state.selected = boundary(from) && boundary(to) ? state.text.substr(from, to - from) : std::string();
  }
  return state;
}

// The split the tab shows reads strings as the session did at connect; the
// console splits again should its connection read them otherwise now.
void QueryTab::run_statement() {
  run(statement_request(selection_or_text(), dialect(),
                        session_ ? session_->value_quoting() : tavix_core::sql::ValueQuoting{}));
}

void QueryTab::run_all() {
  run(script_request(selection_or_text(), dialect(),
                     session_ ? session_->value_quoting() : tavix_core::sql::ValueQuoting{}));
}

// True before the first run and after each finished one.
bool QueryTab::idle() const { return !execution_ || execution_->done(); }

// Ignores the request when nothing is left after dropping blanks or when a run is still going.
// Statements without parameters skip the dialog.
void QueryTab::run(Request request) {
  request = without_blanks(std::move(request));
  if (request.statements.empty() || !idle()) return;
  const auto names = parameter_names(request.statements, dialect());
  if (names.empty()) {
    confirm_then_execute(std::move(request));
    return;
  }
  app::Modal modal;
  modal.kind = app::Modal::Kind::Params;
  for (const auto& name : names) {
    // Fills the dialog with the value and raw flag last entered under the same name; unknown names
    // start empty.
    auto known = env_.params->find(name);
    modal.params.push_back(known == env_.params->end() ? app::Param{name, "", false}
                                                       : app::Param{name, known->second.first, known->second.second});
  }
  // A weak pointer lets the tab be closed while the dialog is open; the callback then finds no tab
  // and runs nothing.
  std::weak_ptr<QueryTab> weak = shared_from_this();
  modal.on_run = std::make_shared<const std::function<void(std::vector<app::Param>)>>(
      [weak, request, params = env_.params](std::vector<app::Param> entries) {
        // Saved before the tab is looked up, so the entered values stay in the shared memory even
        // if the tab has gone.
        for (const auto& e : entries) (*params)[e.name] = {e.value, e.raw};
        auto self = weak.lock();
        if (!self) return;
        // Binds into a copy, since the captured request is constant and must keep its
        // placeholders.
        Request bound = request;
        const auto quoting = self->session_ ? self->session_->value_quoting() : tavix_core::sql::ValueQuoting{};
        auto values = param_values(entries, self->dialect(), quoting);
        bound.statements = bind_values(request.statements, values, self->dialect(), quoting);
        // The source keeps the values beside its text, so they have to be the same ones that were
        // bound into the statements.
        if (bound.source) bound.source->params = std::move(values);
        self->confirm_then_execute(std::move(bound));
      });
  send(app::tab_event::ShowModal{std::move(modal)});
}

// Without a session there are no settings to ask by, so the request goes straight on. Otherwise it
// runs only from the dialog's OK callback, with confirmed set.
void QueryTab::confirm_then_execute(Request request) {
  std::optional<ConfirmAsk> ask;
  if (session_) ask = confirmation_ask(request.statements, session_->config());
  if (!ask) {
    execute(std::move(request), false, false);
    return;
  }
  app::Modal modal;
  modal.kind = app::Modal::Kind::Confirm;
  modal.title = std::move(ask->title);
  modal.body = std::move(ask->body);
  modal.ok_label = std::move(ask->button);
  modal.danger = ask->flag;
  std::weak_ptr<QueryTab> weak = shared_from_this();
  modal.on_ok = std::make_shared<const std::function<void()>>([weak, request] {
    if (auto self = weak.lock()) self->execute(request, true, false);
  });
  send(app::tab_event::ShowModal{std::move(modal)});
}

void QueryTab::execute(Request request, bool confirmed, bool explain) {
  if (!console_) {
    // One slot only: a later request replaces the one waiting. It must be stored before
    // open_console, whose callback picks it up.
    pending_ = PendingRun{std::move(request), confirmed, explain};
    // A console that failed to open is tried again for this run.
    open_console();
    return;
  }
  const bool plan_batch = is_plan_batch(request.statements, dialect());
  // Options are built when the run really starts, so a request that waited for the console uses
  // the limit and row cap of that moment.
  auto options = run_options(limit, row_cap, confirmed, explain, plan_batch, request.repeats);
  options.source = request.source;
  // Both the function and the list it returns may be absent; nothing is recorded then.
  if (registry_list && !request.statements.empty())
    if (auto* list = registry_list()) record_statements(*list, request.statements);
  auto execution = console_->run(request.statements, std::move(options));
  // The request is moved only here, after the console and the options have read its statements and
  // repeats.
  observe(std::move(execution), std::move(request));
}

// Notes on skipped commands come first, then the results, so the list's front stays the same while
// results are appended to a run.
std::vector<std::shared_ptr<tavix_core::ResultSet>> QueryTab::messages() const {
  std::vector<std::shared_ptr<tavix_core::ResultSet>> out = skipped_;
  out.insert(out.end(), results_.begin(), results_.end());
  return out;
}

// Swaps all per-run state at once, so nothing of the former run is shown beside the new one.
// Polling starts only after the execution is in place.
void QueryTab::observe(std::shared_ptr<tavix_core::Execution> execution, Request request) {
  results_.clear();
  skipped_.clear();
  // The notes run parallel to request.skipped, one for each command, which is why both are read
  // with the same index.
  const std::vector<std::string> notes = tavix_core::sql::skipped_command_messages(request.skipped, dialect());
  for (std::size_t i = 0; i < request.skipped.size(); ++i) {
    if (notes[i].empty()) continue;  // said once for the run already
    auto note = tavix_core::ResultSet::finished(request.skipped[i].text, std::nullopt);
    note->set_info(notes[i]);
    skipped_.push_back(std::move(note));
  }
  // With no views, active 0 is past the end, so the pane shows messages until a view appears.
  views_.clear();
  active = 0;
  statements_ = std::move(request.statements);
  repeats_ = std::move(request.repeats);
  confirm_shown_ = false;
  execution_ = std::move(execution);
  seen_ = UINT64_MAX;
  start_poll();
  send(app::tab_event::Changed{});
  redraw();
}

// Goes straight to execute, without the parameter or confirmation dialogs, and replaces the
// current results like any run.
void QueryTab::explain() {
  const EditorState state = selection_or_text();
  std::string target;
  if (state.selected) {
    target = *state.selected;
  } else if (auto s = tavix_core::sql::statement_at_for(state.text, state.cursor, dialect())) {
    target = s->text;
  }
  // A view into `target`, which must stay alive and unchanged until the statements are built.
  // "SELECT 1;;" is cut to "SELECT 1", and a lone ";" leaves nothing to explain.
  std::string_view t = tavix_core::chars::trim_white_space(target);
  while (!t.empty() && t.back() == ';') t.remove_suffix(1);
  if (t.empty() || !idle()) return;
  Request request;
  request.statements = explain_statements(t, dialect(), session_ ? session_->version() : std::string_view());
  execute(std::move(request), false, true);
}

// Repeats the statements as they were last sent, with parameter values already bound, so neither
// dialog is shown again.
void QueryTab::refresh() {
  if (statements_.empty() || !idle()) return;
  execute(Request{statements_, repeats_}, false, false);
}

void QueryTab::stop() {
  if (console_) console_->cancel();
  redraw();
}

// The qualified call is needed because this method's own name hides the free function.
void QueryTab::toggle_comment() {
  auto edit =
      model::toggle_comment(editor_->text(), editor_->selection_start(), editor_->selection_end(), editor_->cursor());
  editor_->replace(std::move(edit.text));
  // Must follow replace, which may move the cursor; TextEditor sets it to 0.
  editor_->collapse(edit.cursor);
  redraw();
}

void QueryTab::format() {
  editor_->replace(format_text(editor_->text(), editor_->selection_start(), editor_->selection_end(), dialect()));
  redraw();
}

void QueryTab::ask_fix(std::size_t index) {
  if (index >= results_.size()) return;
  const auto& result = results_[index];
  auto error = result->error();
  // A result without an error has nothing to ask about.
  if (!error) return;
  env_.ask_fix(result->sql(), *error);
}

// Builds the text on a background thread and returns to the foreground for the clipboard and the
// toast. The job shares ownership of the result, so a new run or a closed tab does not free it
// meanwhile.
void QueryTab::copy_all_text() {
  if (active >= views_.size()) return;
  const auto started = std::chrono::steady_clock::now();
  auto result = views_[active].result;
  const auto& grid = *views_[active].grid;
  // Taken before the job starts, so the copy follows the row order at the time of the request.
  // Without an order, no row list is passed.
  auto order = grid.row_order();
  std::weak_ptr<QueryTab> weak = weak_from_this();
  // A plain pointer, as the job must not reach it through a tab that may be gone; the Foreground
  // has to outlive the job.
  ui::Foreground* fg = &fg_;
  fg_.background([weak, result, order, started, fg] {
    std::optional<std::span<const std::uint32_t>> rows;
    // Declared outside the branch because `rows` only points into it and is used after the branch
    // ends.
    grid::RowSubset::List list;
    if (order) {
      list = order->as_list();
      rows = std::span<const std::uint32_t>(*list);
    }
    auto copy = tavix_core::export_::text_copy(*result, rows);
    const std::uint64_t n = copy.rows;
    if (!tavix_core::chars::is_valid_utf8(copy.text)) copy.text.clear();
    auto text = std::make_shared<std::string>(std::move(copy.text));
    fg->post([weak, text, n, started] {
      auto self = weak.lock();
      if (!self) return;
      self->grid_services_.clipboard(*text);
      self->send(app::tab_event::Toast{"Copied " + tavix_core::fmt::count(n) + " rows as text · " +
                                       tavix_core::fmt::bytes(text->size()) + " · " +
                                       tavix_core::fmt::duration(std::chrono::steady_clock::now() - started)});
    });
  });
}

void QueryTab::discard_edits() {
  if (active >= views_.size()) return;
  auto& grid = *views_[active].grid;
  if (!grid.edits) return;
  grid.discard_edits();
  redraw();
}

// Every change is counted, but the event is sent only for the first one, so typing does not notify
// the app at each key.
void QueryTab::editor_changed() {
  ++edits_;
  if (edited_) return;
  edited_ = true;
  send(app::tab_event::Changed{});
}

void QueryTab::find_changed(const std::string& text) {
  if (active < views_.size()) {
    auto& grid = *views_[active].grid;
    // The search runs only when the text differs from what this grid last looked for; the redraw
    // happens either way.
    if (grid.find_text != text) {
      grid.find_text = text;
      grid.services().search(grid);
    }
  }
  redraw();
}

}  // namespace tavix::query::model
