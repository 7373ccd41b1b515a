#include "tavix/session/console.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "engine.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/driver/statement_run.hpp"
#include "tavix/history/history.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"
#include "tavix/session/statement_rules.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/split.hpp"

namespace tavix_core {

using session_engine::ops_for;

namespace {

std::string joined(const std::vector<std::string>& statements) {
  std::string out;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (i > 0) out += ";\n";
    out += statements[i];
  }
  return out;
}

// A statement after which the session may read strings otherwise (SET,
// PREPARE/EXECUTE and the like); reads, writes and DDL leave the setting.
bool may_change_strings(sql::Kind kind) { return kind == sql::Kind::Session || kind == sql::Kind::Other; }

// A run's statements taken from its script: split again under the string
// setting of the run's connection once that is not the one they were split
// under, so each statement is what the server reads. Positions in the
// script are found only when needed.
class ScriptPieces {
 public:
  ScriptPieces(const RunSource* source, Driver dialect, const std::vector<std::string>& given)
      : source_(source),
        dialect_(dialect),
        list_(&given),
        source_known_(source != nullptr),
        split_under_(source ? source->quoting : sql::ValueQuoting{}) {}

  const std::vector<std::string>& list() const { return *list_; }
  bool changed() const { return list_ == &owned_; }

  // The statements from `pos` on, split again under `now` when it differs
  // from the setting they were split under. True when the list changed.
  bool settle(std::size_t pos, const sql::ValueQuoting& now) {
    if (!source_known_ || now == split_under_) return false;
    std::vector<sql::Statement> rest;
    if (pos == 0) {
      if (source_->cursor) {
        if (auto s = sql::statement_at_for(source_->text, *source_->cursor, dialect_, now)) rest.push_back(*s);
      } else {
        rest = sql::split_for(source_->text, dialect_, now);
      }
    } else {
      if (!place()) return false;
      rest = sql::split_rest_for(source_->text, pieces_[pos - 1].end, dialect_, split_under_, now);
    }
    replace(pos, std::move(rest), now);
    split_under_ = now;
    return true;
  }

  // A refused COPY at `pos`: the statements after it are split from the
  // text after its own line (its data lines become SQL, as psql sends
  // them). `copy` holds the parts of the statement at `pos`.
  void after_refused_copy(std::size_t pos, const sql::CopyIn& copy, const sql::ValueQuoting& now) {
    if (place()) {
      const sql::Statement& piece = pieces_[pos];
      const auto own = sql::copy_in_parts(piece.text, split_under_);
      if (own && piece.end >= piece.text.size() - own->data_start) {
        const std::size_t from = piece.end - (piece.text.size() - own->data_start);
        replace(pos + 1, sql::split_rest_for(source_->text, from, dialect_, split_under_, now), now);
        split_under_ = now;
        return;
      }
    }
    // No script to go back to: the statement's own data lines are split.
    std::vector<std::string> list(list_->begin(), list_->begin() + static_cast<std::ptrdiff_t>(pos + 1));
    const std::string& statement = (*list_)[pos];
    for (auto& s : sql::split_for(std::string_view(statement).substr(copy.data_start), dialect_, now))
      list.push_back(std::move(s.text));
    list.insert(list.end(), list_->begin() + static_cast<std::ptrdiff_t>(pos + 1), list_->end());
    owned_ = std::move(list);
    list_ = &owned_;
    placed_ = false;
    source_known_ = false;
  }

 private:
  // The script positions of the current list; false when they cannot be told.
  bool place() {
    if (!source_known_) return false;
    if (!placed_) {
      pieces_.clear();
      if (source_->cursor) {
        if (auto s = sql::statement_at_for(source_->text, *source_->cursor, dialect_, split_under_))
          pieces_.push_back(*s);
      } else {
        pieces_ = sql::split_for(source_->text, dialect_, split_under_);
      }
      placed_ = true;
    }
    return pieces_.size() == list_->size();
  }

  void replace(std::size_t pos, std::vector<sql::Statement> rest, const sql::ValueQuoting& now) {
    std::vector<std::string> list(list_->begin(), list_->begin() + static_cast<std::ptrdiff_t>(pos));
    for (const auto& s : rest) {
      // Parameters are found where the server reads code now.
      list.push_back(source_->params.empty()
                         ? s.text
                         : sql::bind_in(s.text, sql::mask_literals_as_read(s.text, dialect_, now), source_->params));
    }
    if (placed_ || pos == 0) {
      pieces_.resize(std::min(pos, pieces_.size()));
      pieces_.insert(pieces_.end(), rest.begin(), rest.end());
      placed_ = true;
    }
    owned_ = std::move(list);
    list_ = &owned_;
  }

  const RunSource* source_;
  Driver dialect_;
  const std::vector<std::string>* list_;
  std::vector<std::string> owned_;
  std::vector<sql::Statement> pieces_;
  bool placed_ = false;
  bool source_known_;  // the list still comes from the script
  sql::ValueQuoting split_under_;
};

}  // namespace

Console::Console(std::shared_ptr<Session> session, DedicatedConn conn)
    : session_(std::move(session)),
      conn_(std::move(conn.conn)),
      database_(std::move(conn.database)),
      cancel_(std::move(conn.cancel)),
      server_id_(conn.server_id) {}

Console::~Console() = default;

std::shared_ptr<Console> Console::create(std::shared_ptr<Session> session, DedicatedConn conn) {
  return std::shared_ptr<Console>(new Console(std::move(session), std::move(conn)));
}

std::string Console::database() const {
  std::shared_lock lock(database_mutex_);
  return database_;
}

void Console::set_database(std::string name) {
  std::unique_lock lock(database_mutex_);
  database_ = std::move(name);
}

std::shared_ptr<Execution> Console::current() const {
  std::lock_guard lock(current_mutex_);
  return current_;
}

asio::awaitable<Console::Slot> Console::lock() {
  auto self = shared_from_this();
  auto guard = co_await conn_mutex_.lock();
  co_return Slot(std::move(self), std::move(guard));
}

asio::awaitable<Result<driver::Conn*>> Console::ensure(Slot& slot) {
  if (slot.conn()) co_return &*slot.conn();
  auto opened = co_await session_->open_conn(database());
  if (!opened.ok()) co_return std::move(opened).error();
  server_id_.store(opened->server_id, std::memory_order_release);
  {
    std::lock_guard lock(cancel_mutex_);
    cancel_ = std::move(opened->cancel);
  }
  slot.conn() = std::move(opened->conn);
  co_return &*slot.conn();
}

std::shared_ptr<Execution> Console::run(std::vector<std::string> statements, RunOptions options,
                                        Execution::EndedFn on_ended) {
  auto exec = Execution::create();
  if (on_ended) exec->set_on_ended(std::move(on_ended));
  bool start = false;
  {
    std::lock_guard lock(current_mutex_);
    current_ = exec;
    pending_.push_back(PendingRun{exec, std::move(statements), options});
    start = !std::exchange(draining_, true);
  }
  if (start) spawn(drain(shared_from_this()));
  return exec;
}

asio::awaitable<void> Console::drain(std::shared_ptr<Console> self) {
  for (;;) {
    std::optional<PendingRun> next;
    {
      std::lock_guard lock(self->current_mutex_);
      if (self->pending_.empty()) {
        self->draining_ = false;
        co_return;
      }
      next.emplace(std::move(self->pending_.front()));
      self->pending_.pop_front();
    }
    co_await run_task(self, std::move(*next));
  }
}

asio::awaitable<void> Console::run_task(std::shared_ptr<Console> self, PendingRun run) {
  const auto& exec = run.exec;
  std::exception_ptr failure;
  try {
    auto slot = co_await self->lock();
    co_await self->run_locked(slot, exec, run.statements, run.options);
    exec->finish();
    co_await self->release(exec);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !exec->done()) {
    // Not expected: a runner or a client library threw. The run still ends.
    std::string what = "unknown error";
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    exec->push(ResultSet::finished(joined(run.statements), ::fmt::format("The run failed: {}", what)));
    exec->finish();
  }
  if (failure) {
    std::lock_guard lock(self->cancel_mutex_);
    if (self->active_ == exec) self->active_.reset();
  }
}

asio::awaitable<void> Console::run_locked(Slot& slot, const std::shared_ptr<Execution>& exec,
                                          const std::vector<std::string>& statements, const RunOptions& options) {
  auto conn = co_await ensure(slot);
  if (!conn.ok()) {
    exec->push(ResultSet::finished(joined(statements), conn.error().text()));
    co_return;
  }
  {
    std::lock_guard lock(cancel_mutex_);
    active_ = exec;
  }
  Session& session = *session_;
  const auto& ops = ops_for(session.driver());
  const std::uint32_t id = server_id();
  bool use_marker = false;
  if (options.plan_check && statements.size() != 1) {
    exec->push(ResultSet::finished(joined(statements), "A plan check takes exactly one statement."));
    co_return;
  }
  // What the guards judged must run as it was judged, one statement each.
  const bool guarded = !options.generated && (guards_statements(session.config()) || options.plan_check);
  RunOptions run_options = options;
  run_options.single_statement = options.single_statement || guarded;
  run_options.source.reset();  // copied per statement: the script stays here
  RunOptions rules = options;
  rules.source.reset();
  // A guarded statement is judged as the session reads strings at that
  // moment, and on a read-only profile the server's read-only state is made
  // to hold again right before it: an earlier statement may have changed
  // either.
  sql::ValueQuoting quoting = session.value_quoting();

  const Driver dialect = session.driver();
  // The statements as the server reads them: split again from the script
  // when the connection reads strings otherwise, and after a refused COPY.
  std::optional<ScriptPieces> script;
  if (dialect != Driver::Mssql && !options.plan_check && !options.generated && options.repeats.empty())
    script.emplace(options.source ? &*options.source : nullptr, dialect, statements);
  const bool resplits = script && options.source;
  auto list = [&]() -> const std::vector<std::string>& { return script ? script->list() : statements; };
  if (resplits && !guarded) {
    // Guarded runs read the setting before each statement anyway.
    auto now = co_await ops.guard(**conn, false);
    if (!now.ok()) {
      exec->push(ResultSet::finished(joined(statements), now.error().text()));
      co_return;
    }
    if (*now) quoting = **now;
    script->settle(0, quoting);
  }

  // A batch of SQL Server's "GO n" runs n times; after its last round its
  // last result says so.
  std::vector<std::size_t> order = run_order(list().size(), options.repeats);
  std::vector<std::uint32_t> notes(order.size(), 0);
  for (const auto& b : options.repeats) {
    if (b.count == 0) continue;
    const std::size_t last = b.first + b.count - 1;
    for (std::size_t pos = order.size(); pos-- > 0;)
      if (order[pos] == last) {
        notes[pos] = b.times;
        break;
      }
  }
  auto relist = [&] {
    order = run_order(list().size(), {});
    notes.assign(order.size(), 0);
  };
  auto note = [&](std::uint32_t times) {
    if (times < 2) return;
    auto results = exec->results();
    if (!results.empty()) results.back()->set_info(repeat_note(results.back()->info(), times));
  };
  // A confirmation covers the statements it was asked for, not those a
  // second split made.
  std::optional<std::unordered_set<std::string>> asked;
  auto confirmed_for = [&](const std::string& statement) {
    if (!options.confirmed || !script || !script->changed()) return options.confirmed;
    if (!asked) asked.emplace(statements.begin(), statements.end());
    return asked->contains(statement);
  };
  std::size_t pos = 0;
  bool ended = false;
  // The kind of the statement before `pos`: after one that may change the
  // string setting, a run that splits again reads it.
  sql::Kind last_kind = sql::Kind::Read;
  // Statements that simply run go to the engine in one call when it can
  // take several, each planned while the one before is on the server; the
  // call ends before one that does not simply run, and that one and what is
  // left after an Io error on a live connection run one at a time below.
  std::optional<StatementPlan> head;
  if (ops.run_statements && !guarded && list().size() > 1 && options.repeats.empty() && !options.plan_check) {
    head = plan_statement(list().front(), session.config(), rules, quoting);
    if (head->action != StatementPlan::Action::Run) head.reset();
  }
  if (head && !exec->cancelled()) {
    // Written on the engine's thread, read once the call is back.
    auto uses = std::make_shared<std::vector<bool>>(1, head->use);
    // The call also ends after a statement that may change how strings read.
    bool changes = resplits && may_change_strings(head->classification.kind);
    driver::PrepareFn prepare = [session = session_, options = rules, uses, first = std::move(head->text), resplits,
                                 changes, quoting](std::size_t index,
                                                   std::string& statement) mutable -> std::optional<std::string> {
      if (index == 0) return std::move(first);
      if (changes) return std::nullopt;
      StatementPlan plan = plan_statement(statement, session->config(), options, quoting);
      if (plan.action != StatementPlan::Action::Run) return std::nullopt;
      changes = resplits && may_change_strings(plan.classification.kind);
      uses->push_back(plan.use);
      return std::move(plan.text);
    };
    const auto ran = co_await ops.run_statements(session, **conn, list(), exec, run_options, id, std::move(prepare));
    for (std::size_t i = 0; i < ran.ran && i < uses->size(); ++i) use_marker = use_marker || (*uses)[i];
    pos = ran.ran;
    last_kind = sql::Kind::Other;
    if (!ran.last.ok()) {
      bool alive = true;
      if (ran.last.error().is_io()) alive = co_await ops.alive(**conn);
      if (!alive) slot.conn().reset();
      ended = !alive || options.stop_on_error;
    }
  }
  for (; !ended && pos < order.size(); ++pos) {
    if (pos > 0) note(notes[pos - 1]);
    if (exec->cancelled()) break;
    if (guarded) {
      auto ready = co_await ops.guard(**conn, session.config().read_only);
      if (!ready.ok()) {
        exec->push(ResultSet::finished(list()[order[pos]], ready.error().text()));
        if (ready.error().is_io() && !co_await ops.alive(**conn)) slot.conn().reset();
        break;
      }
      if (*ready) quoting = **ready;
    } else if (resplits && pos > 0 && (dialect == Driver::Postgres || may_change_strings(last_kind))) {
      // PostgreSQL reports the setting with every answer: no round trip.
      auto now = co_await ops.guard(**conn, false);
      if (!now.ok()) {
        exec->push(ResultSet::finished(list()[order[pos]], now.error().text()));
        if (now.error().is_io() && !co_await ops.alive(**conn)) slot.conn().reset();
        break;
      }
      if (*now) quoting = **now;
    }
    if (script && script->settle(pos, quoting)) {
      relist();
      if (pos >= order.size()) break;
    }
    const std::string statement = list()[order[pos]];
    rules.confirmed = confirmed_for(statement);
    StatementPlan plan = plan_statement(statement, session.config(), rules, quoting);
    if (plan.action == StatementPlan::Action::Blocked) {
      exec->push(ResultSet::finished(statement, plan.text));
      if (session.history()) {
        session.history()->record(
            history::HistoryEntry::create(session.config(), database(), statement, std::chrono::nanoseconds(0),
                                          std::nullopt, std::nullopt, plan.text, std::string(driver::kEditorOrigin)),
            session.driver());
      }
      if (options.stop_on_error) break;
      continue;
    }
    if (plan.action == StatementPlan::Action::Confirm) {
      if (script && script->changed()) exec->set_statements(list());
      exec->set_stopped_at(order[pos]);
      exec->set_confirmation(std::move(plan.text));
      break;
    }
    if (plan.use) use_marker = true;

    // A COPY ... FROM STDIN sends its command alone and its data lines only
    // when the server asks for them.
    std::optional<sql::CopyIn> copy;
    RunOptions statement_options = run_options;
    if (dialect == Driver::Postgres) copy = sql::copy_in_parts(plan.text, quoting);
    if (copy) {
      plan.text = copy->command;
      statement_options.copy_in = std::make_shared<CopyInData>(CopyInData{copy->data, false});
    }
    last_kind = plan.classification.kind;
    auto outcome = co_await ops.run_statement(session, **conn, std::move(plan.text), exec, statement_options, id,
                                              plan.classification.kind);
    if (outcome.ok()) continue;
    if (copy && script && !statement_options.copy_in->sent && outcome.error().is_server() && !exec->cancelled()) {
      // As psql does: the run goes on after the COPY's own line, its data
      // lines read as SQL.
      const auto lines = static_cast<std::size_t>(std::count(copy->data.begin(), copy->data.end(), '\n'));
      auto told = ResultSet::finished(copy->command, std::nullopt);
      told->set_info(lines == 1 ? "The server refused the COPY: its 1 data line and the lines after it run as SQL"
                                : ::fmt::format("The server refused the COPY: its {} data lines and the lines after "
                                                "them run as SQL",
                                                lines));
      exec->push(std::move(told));
      script->after_refused_copy(pos, *copy, quoting);
      relist();
      continue;
    }
    if (outcome.error().is_io()) {
      const bool alive = co_await ops.alive(**conn);
      if (!alive) {
        slot.conn().reset();
        break;
      }
    }
    if (options.stop_on_error) break;
  }
  if (pos == order.size() && !order.empty()) note(notes.back());

  if (use_marker && slot.conn()) {
    if (auto query = current_database_query(session.driver())) {
      auto name = co_await ops.first_cell(*slot.conn(), std::string(*query));
      if (name.ok() && name->has_value()) set_database(std::move(**name));
    }
  }
}

asio::awaitable<void> Console::release(const std::shared_ptr<Execution>& exec) {
  std::optional<JoinHandle<void>> pending;
  std::optional<driver::CancelHandle> handle;
  {
    std::lock_guard lock(cancel_mutex_);
    if (active_ == exec) active_.reset();
    pending = std::move(pending_cancel_);
    pending_cancel_.reset();
    if (pending) {
      handle = cancel_;
      cancel_ended_.cancel();
    }
  }
  if (!pending) co_return;
  (void)co_await pending->join();
  if (handle) co_await ops_for(session_->driver()).after_stop(session_, std::move(*handle));
}

void Console::cancel() {
  auto exec = current();
  if (!exec || exec->done()) return;
  // The flag is set under the same lock that the run takes to start and to
  // end its hold on the connection: either the engine cancel below is
  // registered before the run lets the connection go (and the run waits for
  // it), or the run has not started a statement yet and sees the flag first.
  std::lock_guard lock(cancel_mutex_);
  if (!exec->cancel()) return;  // already asked to stop
  // A run still waiting for the connection needs no engine cancel, and the
  // run on the connection now belongs to an earlier execution that must run
  // to its end.
  if (active_ != exec || !cancel_) return;
  cancel_ended_ = CancelToken();
  pending_cancel_ = spawn(ops_for(session_->driver()).cancel(session_, *cancel_, cancel_ended_));
}

asio::awaitable<Status> Console::use_database(std::string name) {
  auto self = shared_from_this();
  auto slot = co_await lock();
  if (session_->driver() == Driver::Postgres) {
    // A reconnect would roll back the open transaction with its temporary
    // tables and settings.
    if (slot.conn()) {
      const auto* pg = std::get_if<std::shared_ptr<driver::postgres::PgConn>>(&*slot.conn());
      if (pg && *pg && (*pg)->in_transaction())
        co_return Error::friendly("A transaction is open on this tab. Commit or roll it back first.");
    }
    slot.conn().reset();
    set_database(name);
    auto conn = co_await ensure(slot);
    if (!conn.ok()) co_return std::move(conn).error();
    co_return Status();
  }
  auto conn = co_await ensure(slot);
  if (!conn.ok()) co_return std::move(conn).error();
  auto selected = co_await ops_for(session_->driver()).select_database(**conn, name);
  if (!selected.ok()) co_return selected;
  set_database(std::move(name));
  co_return Status();
}

}  // namespace tavix_core
