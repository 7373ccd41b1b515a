#pragma once
// The assistant panel's state and request cycle: a question, Explain or
// Optimize of the editor's SQL, or a fix of a failed statement; the reply
// streamed from a shared run, its SQL planned with EXPLAIN and repaired up
// to three tries in all. Plain C++ on the UI thread: the preparation, the
// run, the check and the clock come from `PanelServices`, so tests drive it
// without a window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai_panel/model/edits.hpp"
#include "tavix/ai/client.hpp"
#include "tavix/ai/prepare.hpp"
#include "tavix/ai/provider.hpp"
#include "tavix/lib/error.hpp"

namespace tavix::ai_panel {

namespace ai = tavix_core::ai;

enum class PanelStatus : std::uint8_t { Idle = 0, ReadingSchema = 1, Streaming = 2, Checking = 3, Finished = 4 };

/// The EXPLAIN check of the reply's SQL.
struct CheckOutcome {
  enum class Kind : std::uint8_t { NotChecked, Accepted, Rejected };
  Kind kind = Kind::NotChecked;
  std::string message;  // Rejected: the server's last message
  friend bool operator==(const CheckOutcome&, const CheckOutcome&) = default;
};

using Clock = std::chrono::steady_clock;

/// The world the panel works in. Each asynchronous service calls its
/// callback later on the UI thread (or never); the panel drops results that
/// are not for its current request.
struct PanelServices {
  std::function<ai::AiSettings()> settings;
  std::function<void(ai::context::PrepareInput, std::function<void(ai::context::PrepareResult)>)> prepare;
  std::function<std::shared_ptr<ai::AiRun>(ai::AiConfig, std::string, std::vector<ai::Message>)> stream;
  /// EXPLAIN of the SQL in the database: the plan, or the server's message.
  std::function<void(std::string, std::string, std::function<void(tavix_core::Result<std::string>)>)> check;
  /// The schema summary of a database (for the live privacy line); never
  /// called back on failure.
  std::function<void(std::string, std::function<void(ai::SchemaSummary)>)> summary;
  std::function<Clock::time_point()> now;
};

/// What the panel reads of its query tab; every member may say "gone".
struct TabLink {
  std::function<std::string()> database;
  std::function<std::optional<EditorView>()> editor;
  /// Applies an edit to the editor and focuses it; false when it is gone.
  std::function<bool(const Edit&)> apply;
  bool production = false;
  std::string server_version;
  std::shared_ptr<tavix_core::Session> session;
};

/// "The editor is empty: write or select a query first."
inline constexpr std::string_view kEmptyEditor = "The editor is empty: write or select a query first.";
/// Replies per request: the first and two repairs.
inline constexpr std::uint32_t kMaxTries = 3;

class PanelModel {
 public:
  PanelModel(PanelServices services, TabLink tab);

  /// Asks the trimmed question; nothing when it is blank or a request is busy.
  void ask(std::string_view question);
  /// Explain ("explain") or Optimize (anything else) of the editor's SQL.
  void on_editor(std::string_view kind);
  /// Starts a request, cancelling the current one.
  void start(ai::Task task);
  /// Stops the reply; a busy panel goes back to Idle.
  void cancel();
  /// One poll of the run: copies new text, finishes the reply. Returns
  /// whether to keep polling.
  bool poll();
  /// Loads the summary of the tab's database for the live privacy line.
  void refresh_schema();
  /// Inserts or replaces with the SQL in the tab's editor.
  void insert(const std::string& sql);
  void replace(const std::string& sql);
  /// Switches "Sample rows" (nothing on a Production connection).
  void toggle_samples();

  // What the layout draws.
  PanelStatus status() const { return status_; }
  bool busy() const;
  bool has_output() const { return busy() || !reply_.empty() || error_.has_value(); }
  const std::string& reply() const { return reply_; }
  const std::optional<std::string>& error() const { return error_; }
  const CheckOutcome& check() const { return check_; }
  std::uint32_t attempt() const { return attempt_; }
  bool samples_on() const { return samples_ && !tab_.production; }
  bool production() const { return tab_.production; }
  const std::vector<ai::Message>& messages() const { return messages_; }
  const std::optional<ai::Task>& task() const { return task_; }
  const std::optional<std::pair<std::string, ai::SchemaSummary>>& sent() const { return sent_; }
  /// Counts the requests started; results carry the number they were made for.
  std::uint64_t request() const { return request_; }
  /// The status line, empty when there is none.
  std::string status_text() const;
  /// The SQL of the reply, when it has some.
  std::optional<std::string> reply_sql() const;
  /// The privacy line of the request made, or the live line.
  std::string privacy_text() const;
  /// "{model} · {elapsed}": from the start to the end of the request, or to
  /// now while it runs.
  std::string footer() const;
  std::string_view replace_label() const;
  /// Why the assistant cannot run, or none.
  std::optional<std::string> not_ready() const;
  /// "{provider} · {model}" of the selected provider.
  std::string config_label() const;
  /// The run's revision last copied into the reply.
  std::uint64_t seen() const { return seen_; }

 private:
  void stream(const ai::AiConfig& config);
  void after_reply();
  void apply_prepared(std::uint64_t request, ai::AiConfig config, ai::context::PrepareResult result);
  void apply_check(std::uint64_t request, tavix_core::Result<std::string> result);
  void end_request();
  ai::AiConfig current_config() const;

  PanelServices services_;
  TabLink tab_;
  std::optional<ai::Task> task_;
  std::string database_;
  std::vector<ai::Message> messages_;
  std::string system_prompt_;
  std::string reply_;
  std::shared_ptr<ai::AiRun> run_;
  std::uint64_t seen_ = 0;
  PanelStatus status_ = PanelStatus::Idle;
  std::optional<std::string> error_;
  std::optional<std::string> privacy_;
  std::optional<std::pair<std::string, ai::SchemaSummary>> sent_;
  CheckOutcome check_;
  std::uint32_t attempt_ = 0;
  bool samples_ = false;
  std::uint64_t request_ = 0;
  Clock::time_point started_;
  std::optional<Clock::time_point> ended_;
  // Results arriving after the model is gone are dropped.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tavix::ai_panel
