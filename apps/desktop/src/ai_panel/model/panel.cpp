/*
 * Takes one assistant request at a time from question to checked reply. start() sends the task to
 * the preparation, apply_prepared() opens the stream, poll() copies the reply, and after_reply()
 * may send its SQL to a check, after which apply_check() finishes or streams a repair. status_
 * says which of these steps is due, and request_ ties late callbacks to their request. The owner
 * has to call poll() while a reply streams, and again once a check has started a repair, since
 * poll() returns false when the check begins.
 */
#include "ai_panel/model/panel.hpp"

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"
#include "tavix/session/session.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::ai_panel {

namespace {

constexpr std::string_view kRepair =
    "The server rejected that query:\n{}\nReturn a corrected query in one ```sql block.";

}  // namespace

// services.now is called here already, so it must be set.
PanelModel::PanelModel(PanelServices services, TabLink tab)
    : services_(std::move(services)), tab_(std::move(tab)), started_(services_.now()) {}

bool PanelModel::busy() const {
  return status_ == PanelStatus::ReadingSchema || status_ == PanelStatus::Streaming || status_ == PanelStatus::Checking;
}

ai::AiConfig PanelModel::current_config() const {
  const auto settings = services_.settings();
  return settings.config_for(settings.provider);
}

void PanelModel::ask(std::string_view question) {
  const std::string_view q = tavix_core::chars::trim_white_space(question);
  // A question is ignored while a request is busy, whereas start() itself would cancel that
  // request.
  if (q.empty() || busy()) return;
  start(ai::Task{ai::Task::Ask{std::string(q)}});
}

void PanelModel::on_editor(std::string_view kind) {
  const auto view = tab_.editor ? tab_.editor() : std::nullopt;
  const std::string sql = view ? chosen_sql(*view) : std::string();
  if (sql.empty()) {
    // Only the error is set: a request that is already running goes on.
    error_ = std::string(kEmptyEditor);
    return;
  }
  if (kind == "explain")
    start(ai::Task{ai::Task::Explain{sql}});
  else
    start(ai::Task{ai::Task::Optimize{sql, std::nullopt}});
}

void PanelModel::end_request() { ended_ = services_.now(); }

void PanelModel::start(ai::Task task) {
  // Comes first because it ends the old run and leaves the busy state before the fields below are
  // reset for the new request.
  cancel();
  error_.reset();
  reply_.clear();
  check_ = {};
  attempt_ = 1;
  privacy_.reset();
  const auto settings = services_.settings();
  // Returns before request_ is raised or the sample choice is used up, so "Sample rows" stays on
  // for the next try.
  if (auto why = ai::readiness(settings)) {
    error_ = std::move(*why);
    status_ = PanelStatus::Idle;
    return;
  }
  const ai::AiConfig config = settings.config_for(settings.provider);
  database_ = tab_.database ? tab_.database() : std::string();
  // Read before samples_ is cleared: the choice holds for one request and must be switched on
  // again for the next.
  const bool samples = samples_on();
  samples_ = false;
  status_ = PanelStatus::ReadingSchema;
  // A copy, since task itself is moved into the input below.
  task_ = task;
  started_ = services_.now();
  ended_.reset();
  // Raised for each request that reaches the preparation; callbacks compare their captured number
  // with it.
  const std::uint64_t number = ++request_;
  ai::context::PrepareInput input{std::move(task),     database_,     samples,
                                  tab_.server_version, config.host(), tab_.session};
  services_.prepare(std::move(input),
                    [this, life = std::weak_ptr<int>(life_), number, config](ai::context::PrepareResult r) {
                      if (!life.expired()) apply_prepared(number, config, std::move(r));
                    });
}

void PanelModel::apply_prepared(std::uint64_t number, ai::AiConfig config, ai::context::PrepareResult result) {
  // The number alone is not enough: cancel() leaves request_ unchanged, so a cancelled request is
  // recognised by its status.
  if (number != request_ || status_ != PanelStatus::ReadingSchema) return;
  if (auto* failure = std::get_if<std::string>(&result)) {
    error_ = std::move(*failure);
    status_ = PanelStatus::Idle;
    end_request();
    return;
  }
  auto& p = std::get<ai::context::Prepared>(result);
  sent_ = std::make_pair(database_, p.summary);
  privacy_ = std::move(p.privacy);
  system_prompt_ = std::move(p.system);
  // Starts a new conversation, so nothing of an earlier request is sent along. The prompt is read
  // before p.task is moved away below.
  messages_ = {ai::Message{ai::Role::User, p.task.prompt()}};
  task_ = std::move(p.task);
  stream(config);
}

void PanelModel::stream(const ai::AiConfig& config) {
  reply_.clear();
  status_ = PanelStatus::Streaming;
  run_ = services_.stream(config, system_prompt_, messages_);
  // Each run is compared from revision 0, so a repair does not inherit the count of the run before
  // it.
  seen_ = 0;
}

bool PanelModel::poll() {
  if (!run_ || status_ != PanelStatus::Streaming) return false;
  // The text is copied only when the revision has moved, which spares a string copy on idle polls.
  if (const auto rev = run_->revision(); rev != seen_) {
    seen_ = rev;
    reply_ = run_->text();
  }
  const auto state = run_->state();
  switch (state.kind) {
    case ai::RunState::Kind::Running:
      return true;
    case ai::RunState::Kind::Done:
      after_reply();
      return false;
    case ai::RunState::Kind::Failed:
      // The part of the reply that had arrived stays visible beside the error.
      error_ = state.message;
      status_ = PanelStatus::Finished;
      end_request();
      return false;
    case ai::RunState::Kind::Cancelled:
      status_ = PanelStatus::Idle;
      end_request();
      return false;
  }
  return false;
}

void PanelModel::after_reply() {
  const auto sql = ai::extract_sql(reply_);
  const bool explain = !task_ || std::holds_alternative<ai::Task::Explain>(task_->kind);
  const auto dialect = tab_.session ? tab_.session->driver() : tavix_core::Driver::Mysql;
  // An Explain reply is finished without a check, as is one without SQL or with SQL that cannot be
  // checked. Without a session the MySQL dialect decides what is checkable.
  if (!sql || explain || !ai::is_checkable(*sql, dialect)) {
    status_ = PanelStatus::Finished;
    end_request();
    return;
  }
  status_ = PanelStatus::Checking;
  // A repair keeps the request number, so it is the same for all attempts of one request.
  const std::uint64_t number = request_;
  services_.check(database_, *sql, [this, life = std::weak_ptr<int>(life_), number](tavix_core::Result<std::string> r) {
    if (!life.expired()) apply_check(number, std::move(r));
  });
}

void PanelModel::apply_check(std::uint64_t number, tavix_core::Result<std::string> result) {
  if (number != request_ || status_ != PanelStatus::Checking) return;
  if (result.ok()) {
    check_ = {CheckOutcome::Kind::Accepted, {}};
    status_ = PanelStatus::Finished;
    end_request();
    return;
  }
  const std::string message = result.error().text();
  // attempt_ counts from 1: with a limit of 3, rejections of attempts 1 and 2 lead to a repair and
  // the third is final. A message containing "took longer" is not sent for repair but reported at
  // once.
  if (attempt_ < kMaxTries && message.find("took longer") == std::string::npos) {
    ++attempt_;
    // The rejected reply and the server's message join the conversation, so the next attempt sees
    // both. The clear() after the move gives reply_ a known empty state.
    messages_.push_back({ai::Role::Assistant, std::move(reply_)});
    reply_.clear();
    messages_.push_back({ai::Role::User, ::fmt::format(kRepair, message)});
    stream(current_config());
    return;
  }
  check_ = {CheckOutcome::Kind::Rejected, message};
  status_ = PanelStatus::Finished;
  end_request();
}

void PanelModel::cancel() {
  // run_ is emptied before the run is told to stop, so the model no longer refers to it during
  // that call. A finished panel keeps its status and end time.
  if (auto run = std::move(run_)) run->cancel();
  run_.reset();
  if (busy()) {
    status_ = PanelStatus::Idle;
    end_request();
  }
}

void PanelModel::refresh_schema() {
  const std::string db = tab_.database ? tab_.database() : std::string();
  // Skips the load when the stored summary is already for this database.
  if (db.empty() || (sent_ && sent_->first == db)) return;
  const std::uint64_t number = request_;
  services_.summary(db, [this, life = std::weak_ptr<int>(life_), db, number](ai::SchemaSummary s) {
    // A request made since carries its own summary.
    if (!life.expired() && number == request_) sent_ = std::make_pair(db, std::move(s));
  });
}

void PanelModel::insert(const std::string& sql) {
  // apply is called without a test, so a tab that provides editor must provide apply too.
  if (sql.empty() || !tab_.editor) return;
  const auto view = tab_.editor();
  if (!view) return;
  tab_.apply(insert_edit(*view, sql));
}

void PanelModel::replace(const std::string& sql) {
  if (sql.empty() || !tab_.editor) return;
  const auto view = tab_.editor();
  if (!view) return;
  tab_.apply(replace_edit(*view, sql));
}

void PanelModel::toggle_samples() {
  if (!tab_.production) samples_ = !samples_;
}

std::string PanelModel::status_text() const {
  switch (status_) {
    case PanelStatus::ReadingSchema:
      return "Reading schema\u2026";
    case PanelStatus::Streaming:
      // An empty reply means that no text has come yet: the first attempt is then "Thinking", and
      // later ones name the repair with their number.
      if (!reply_.empty()) return "Writing\u2026";
      if (attempt_ < 2) return "Thinking\u2026";
      return ::fmt::format("Server rejected the draft, repairing (attempt {})\u2026", attempt_);
    case PanelStatus::Checking:
      return "Checking with EXPLAIN (plans it, doesn't run it)\u2026";
    case PanelStatus::Idle:
    case PanelStatus::Finished:
      break;
  }
  return {};
}

std::optional<std::string> PanelModel::reply_sql() const { return ai::extract_sql(reply_); }

std::string PanelModel::privacy_text() const {
  // The stored line describes what was really sent, so it wins while that request has something to
  // show; otherwise the line is worked out for a question asked now.
  if (privacy_ && has_output()) return *privacy_;
  ai::SchemaSummary summary;
  if (sent_)
    summary = sent_->second;
  else
    summary.database = tab_.database ? tab_.database() : std::string();
  std::string line = ai::privacy_line(ai::Task{ai::Task::Ask{""}}, summary, samples_on(), current_config().host());
  if (sent_) return line;
  // No summary yet: the schema is named without counts.
  constexpr std::string_view kCounts = "(0 tables, 0 columns: ";
  std::string out;
  std::size_t from = 0;
  // Cuts the zero counts out of the finished line: "shop (0 tables, 0 columns: names)" becomes
  // "shop (names)". This depends on the exact wording of ai::privacy_line; if that changes, the
  // line passes through as it is.
  for (std::size_t at; (at = line.find(kCounts, from)) != std::string::npos; from = at + kCounts.size()) {
    out.append(line, from, at - from);
    out += '(';
  }
  out.append(line, from, std::string::npos);
  return out;
}

std::string PanelModel::footer() const {
  // Frozen at the end time once the request is over, so the elapsed time stops growing.
  const auto end = busy() || !ended_ ? services_.now() : *ended_;
  const auto elapsed = end > started_ ? end - started_ : Clock::duration::zero();
  return ::fmt::format("{} \u00b7 {}", run_ ? run_->model() : std::string(), tavix_core::fmt::duration(elapsed));
}

std::optional<std::string> PanelModel::not_ready() const { return ai::readiness(services_.settings()); }

std::string PanelModel::config_label() const {
  const auto settings = services_.settings();
  return ::fmt::format("{} \u00b7 {}", settings.provider.label(), settings.config_for(settings.provider).model);
}

std::string_view PanelModel::replace_label() const {
  return ai_panel::replace_label(tab_.editor ? tab_.editor() : std::nullopt);
}

}  // namespace tavix::ai_panel
