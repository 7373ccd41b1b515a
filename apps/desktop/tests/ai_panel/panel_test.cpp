// The panel's request cycle on fake services: transitions, repairs, cancels,
// late and stale results, samples, the privacy line and the footer time.

#include <gtest/gtest.h>

#include "ai_panel/model/panel.hpp"

namespace {

using namespace tavix::ai_panel;
using tavix_core::Error;
using tavix_core::Result;
using Kind = CheckOutcome::Kind;

// A fenced read query, the kind of reply that goes on to the EXPLAIN check. The repair test also
// expects it back word for word, prose included, in the message history.
constexpr const char* kSqlReply = "Here:\n```sql\nSELECT id FROM orders\n```\n";

// Fake services that store every callback instead of calling it, so a test decides when a result
// arrives, in which order, and whether it comes twice. The lambdas given to the panel capture
// `this`, so a World must outlive its panel; the tests declare it first.
struct World {
  std::vector<std::pair<ai::context::PrepareInput, std::function<void(ai::context::PrepareResult)>>> prepares;
  std::vector<std::function<void(Result<std::string>)>> checks;
  std::vector<std::shared_ptr<ai::AiRun>> runs;
  std::vector<std::function<void(ai::SchemaSummary)>> summaries;
  ai::AiSettings settings;
  // Time stands still unless a test adds to it, which keeps the footer checks independent of how
  // fast the test runs.
  Clock::time_point now{std::chrono::seconds(100)};
  std::string database = "shop";
  // Starts as an empty editor; `reset()` turns it into a tab that has no editor.
  std::optional<EditorView> editor = EditorView{};
  std::vector<Edit> applied;
  bool production = false;

  // The model name comes back in the footer, and the address, without its scheme, in the privacy
  // line and as the host of a preparation.
  World() {
    settings.provider = ai::Provider::Ollama;
    settings.set_model(ai::Provider::Ollama, "llama-test", "http://127.0.0.1:11434");
  }
  // `production` is copied into the link here, so set it before this call. Settings, database,
  // editor and time are read through lambdas on each use, so changing them later reaches a panel
  // already built.
  std::unique_ptr<PanelModel> panel() {
    PanelServices s;
    s.settings = [this] { return settings; };
    s.prepare = [this](ai::context::PrepareInput in, std::function<void(ai::context::PrepareResult)> done) {
      prepares.emplace_back(std::move(in), std::move(done));
    };
    // The run is shared with the panel: the test pushes text into it from outside and can still
    // read its state after the panel has let go of it.
    s.stream = [this](ai::AiConfig c, std::string, std::vector<ai::Message>) {
      runs.push_back(std::make_shared<ai::AiRun>(c.model));
      return runs.back();
    };
    s.check = [this](std::string, std::string, std::function<void(Result<std::string>)> done) {
      checks.push_back(std::move(done));
    };
    s.summary = [this](std::string, std::function<void(ai::SchemaSummary)> done) {
      summaries.push_back(std::move(done));
    };
    s.now = [this] { return now; };
    TabLink t;
    t.database = [this] { return database; };
    t.editor = [this] { return editor; };
    // Records the edit but leaves `editor` as it was, so a later edit is computed from the same
    // text again.
    t.apply = [this](const Edit& e) {
      applied.push_back(e);
      return true;
    };
    t.production = production;
    return std::make_unique<PanelModel>(std::move(s), std::move(t));
  }
  // Static, so tests can deliver a preparation by hand. The task goes back as the panel made it.
  static ai::context::Prepared prepared(ai::Task task) {
    ai::context::Prepared p;
    p.task = std::move(task);
    p.system = "system";
    p.summary = {"shop", 3, 9, 0, 100};
    p.privacy = "Sends your question to 127.0.0.1:11434.";
    return p;
  }
  // Prepares the last request, streams `text` and finishes the run.
  void reply(PanelModel& p, const std::string& text) {
    // The first attempt still waits for its preparation. A repair is streaming already and has its
    // own run at the back of `runs`, so preparing again would be wrong. The panel must have a
    // task, and one of these two states must hold.
    if (p.status() == PanelStatus::ReadingSchema) prepares.back().second(prepared(*p.task()));
    runs.back()->push(text);
    runs.back()->finish(std::nullopt);
    // The panel takes over streamed text and the end of a run in `poll`, so without this call it
    // would stay in Streaming. False means there is nothing left to poll.
    EXPECT_FALSE(p.poll());
  }
};

TEST(AiPanelModel, CheckedReplyRepairedUpToThreeTries) {
  struct Case {
    const char* what;
    // One entry per attempt, in order; a text is the server's rejection.
    std::vector<std::optional<std::string>> verdicts;  // none: planned
    Kind kind;
    std::uint32_t attempt;
    // The question, plus a reply and a rejection for each repair: three attempts give 1 + 2 × 2 =
    // 5. The last reply is not added, so a query accepted at once leaves 1.
    std::size_t messages;
  };
  // A third rejection ends the request, as no fourth attempt follows. The timeout text is told
  // apart from other rejections and ends it at the first attempt, with the message kept for
  // display.
  const std::vector<Case> cases = {
      {"accepted at once", {std::nullopt}, Kind::Accepted, 1, 1},
      {"rejected twice, accepted the third time",
       {"Unknown column 'x'", "Unknown column 'y'", std::nullopt},
       Kind::Accepted,
       3,
       5},
      {"rejected three times", {"bad 1", "bad 2", "bad 3"}, Kind::Rejected, 3, 5},
      {"a check that took longer is never repaired", {"EXPLAIN took longer than 20 s."}, Kind::Rejected, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    auto p = w.panel();
    p->ask("  top orders  ");
    EXPECT_EQ(p->status(), PanelStatus::ReadingSchema);
    EXPECT_EQ(p->status_text(), "Reading schema\u2026");
    for (std::size_t i = 0; i < c.verdicts.size(); ++i) {
      // The check callback of the pass before has already started the repair, with no poll in
      // between. For i = 1 the status names attempt 2.
      if (i > 0) {
        EXPECT_EQ(p->status(), PanelStatus::Streaming);
        EXPECT_EQ(p->reply(), "") << "a repair starts an empty reply";
        EXPECT_EQ(p->status_text(),
                  "Server rejected the draft, repairing (attempt " + std::to_string(i + 1) + ")\u2026");
      }
      w.reply(*p, kSqlReply);
      // Must stop the case here on failure, because `checks.back()` below needs a stored callback.
      ASSERT_EQ(p->status(), PanelStatus::Checking);
      EXPECT_EQ(p->status_text(), "Checking with EXPLAIN (plans it, doesn't run it)\u2026");
      const auto& v = c.verdicts[i];
      w.checks.back()(v ? Result<std::string>(Error::message(*v)) : Result<std::string>(std::string("plan")));
    }
    EXPECT_EQ(p->status(), PanelStatus::Finished);
    EXPECT_EQ(p->check().kind, c.kind);
    EXPECT_EQ(p->attempt(), c.attempt);
    EXPECT_EQ(p->status_text(), "");
    ASSERT_EQ(p->messages().size(), c.messages);
    for (std::size_t i = 0; i < p->messages().size(); ++i)
      EXPECT_EQ(p->messages()[i].role, i % 2 == 0 ? ai::Role::User : ai::Role::Assistant);
    if (c.messages > 1) {
      EXPECT_EQ(p->messages()[1].text, kSqlReply);
      // The first repair request carries the first verdict, sent as a user message; later verdicts
      // go into later messages.
      EXPECT_EQ(p->messages()[2].text, "The server rejected that query:\n" + *c.verdicts[0] +
                                           "\nReturn a corrected query in one ```sql block.");
    }
    if (c.kind == Kind::Rejected) {
      EXPECT_EQ(p->check().message, *c.verdicts.back());
    }
    // One stream per verdict shows that neither an acceptance nor a final rejection starts another
    // run.
    EXPECT_EQ(w.runs.size(), c.verdicts.size());
  }
}

TEST(AiPanelModel, RepliesThatAreNotChecked) {
  struct Case {
    const char* what;
    std::function<void(PanelModel&)> start;
    std::string reply;
  };
  // Three separate reasons to skip the check: the kind of task, no SQL in the reply, and SQL that
  // changes data. Each still ends in Finished, with no error needed.
  const std::vector<Case> cases = {
      {"an explanation, even with SQL", [](PanelModel& p) { p.start(ai::Task{ai::Task::Explain{"SELECT 1"}}); },
       kSqlReply},
      {"a reply without SQL", [](PanelModel& p) { p.ask("hi"); }, "No query needed."},
      {"SQL that writes", [](PanelModel& p) { p.ask("wipe"); }, "```sql\nDELETE FROM orders\n```"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    auto p = w.panel();
    c.start(*p);
    w.reply(*p, c.reply);
    EXPECT_EQ(p->status(), PanelStatus::Finished);
    EXPECT_EQ(p->check().kind, Kind::NotChecked);
    EXPECT_TRUE(w.checks.empty());
  }
}

// Stage 0 cancels while the schema is read, stage 1 while the reply streams and stage 2 while the
// check is pending. The stored callbacks are then called anyway, as a slow service would do.
TEST(AiPanelModel, CancelFromEachBusyStatusDropsLateResults) {
  for (int stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE(stage);
    World w;
    auto p = w.panel();
    p->ask("q");
    if (stage >= 1) w.prepares.back().second(World::prepared(*p->task()));
    if (stage >= 2) w.reply(*p, kSqlReply);
    EXPECT_TRUE(p->busy());
    p->cancel();
    EXPECT_EQ(p->status(), PanelStatus::Idle);
    // Late results change nothing.
    w.prepares.back().second(World::prepared(*p->task()));
    // A check callback exists in stage 2 only.
    if (!w.checks.empty()) w.checks.back()(std::string("plan"));
    EXPECT_EQ(p->status(), PanelStatus::Idle);
    EXPECT_EQ(p->check().kind, Kind::NotChecked);
    // Only here was a stream still open when the cancel came, so the run itself must be told to
    // stop.
    if (stage == 1) {
      EXPECT_EQ(w.runs.back()->state().kind, ai::RunState::Kind::Cancelled);
      EXPECT_FALSE(p->poll());
    }
  }
  World w;
  auto p = w.panel();
  p->ask("q");
  w.reply(*p, "done");
  p->cancel();
  EXPECT_EQ(p->status(), PanelStatus::Finished) << "a finished panel stays finished";
}

TEST(AiPanelModel, StaleResultsOfAnEarlierRequestAreDropped) {
  World w;
  auto p = w.panel();
  p->ask("first");
  // Unlike `ask`, `start` takes over from a busy request. The first preparation stays stored and
  // can be answered afterwards, out of order.
  p->start(ai::Task{ai::Task::Optimize{"SELECT 2", std::nullopt}});
  ASSERT_EQ(w.prepares.size(), 2u);
  EXPECT_EQ(p->request(), 2u);
  // A plain string is the failure form of a preparation's result. If it were applied, the second
  // request would drop to Idle with an error that isn't its own.
  w.prepares[0].second(std::string("stale failure"));
  EXPECT_EQ(p->status(), PanelStatus::ReadingSchema) << "the first request's result is not applied";
  EXPECT_FALSE(p->error().has_value());
  w.prepares[1].second(World::prepared(*p->task()));
  EXPECT_EQ(p->status(), PanelStatus::Streaming);
  // A second check result of the same request number is dropped too.
  w.reply(*p, kSqlReply);
  w.checks.back()(std::string("plan"));
  // The request number still matches here, so the number alone can't reject this result; the check
  // being over must do it.
  w.checks.back()(Error::message("late"));
  EXPECT_EQ(p->check().kind, Kind::Accepted);
}

// One panel goes through all the steps, and each starts from the status the one before left, so
// their order matters.
TEST(AiPanelModel, FailuresAndRefusals) {
  World w;
  auto p = w.panel();
  p->ask("   ");
  EXPECT_TRUE(w.prepares.empty()) << "a blank question asks nothing";
  p->ask("q");
  p->ask("again");
  EXPECT_EQ(w.prepares.size(), 1u) << "Ask while busy is ignored";
  // A failed preparation returns to Idle, as there is no reply to show, and its text becomes the
  // error unchanged.
  w.prepares.back().second(std::string("Pick a database first: the assistant needs its schema."));
  EXPECT_EQ(p->status(), PanelStatus::Idle);
  EXPECT_EQ(p->error(), "Pick a database first: the assistant needs its schema.");
  p->ask("q");
  w.prepares.back().second(World::prepared(*p->task()));
  // A stream that breaks off ends in Finished instead, because the partial text is kept next to
  // the error.
  w.runs.back()->push("partial");
  w.runs.back()->finish("Couldn't reach 127.0.0.1:11434.");
  EXPECT_FALSE(p->poll());
  EXPECT_EQ(p->status(), PanelStatus::Finished);
  EXPECT_EQ(p->error(), "Couldn't reach 127.0.0.1:11434.");
  EXPECT_EQ(p->reply(), "partial");

  // Blanks count as an empty editor. The refusal comes before a request starts, so the earlier
  // reply's status survives.
  w.editor = EditorView{"   "};
  p->on_editor("optimize");
  EXPECT_EQ(p->error(), std::string(kEmptyEditor));
  EXPECT_EQ(p->status(), PanelStatus::Finished) << "the status is not changed";

  // Settings are read at each question, so turning AI off reaches the open panel. This refusal
  // does reset the status to Idle.
  w.settings.enabled = false;
  p->ask("q");
  EXPECT_EQ(p->status(), PanelStatus::Idle);
  EXPECT_EQ(p->error(), "AI is turned off. Turn it on in AI settings.");
}

// On production the switch can't be turned on. Elsewhere it holds for the next request and goes
// off as soon as that starts, so row data isn't sent again without a new choice.
TEST(AiPanelModel, SamplesAreForOneRequestAndNeverOnProduction) {
  for (bool production : {false, true}) {
    SCOPED_TRACE(production);
    World w;
    w.production = production;
    auto p = w.panel();
    p->toggle_samples();
    EXPECT_EQ(p->samples_on(), !production);
    p->ask("q");
    EXPECT_EQ(w.prepares.back().first.samples, !production);
    EXPECT_FALSE(p->samples_on()) << "switched off by the start";
    // Needed because `ask` does nothing while the first request is busy; the second must then go
    // out without samples.
    p->cancel();
    p->ask("again");
    EXPECT_FALSE(w.prepares.back().first.samples);
  }
}

// Cursor 12 lies in the second statement, which starts at byte 10. The second call arrives while
// the first request is still reading the schema and replaces it.
TEST(AiPanelModel, EditorSqlForExplainAndOptimize) {
  World w;
  w.editor = EditorView{"SELECT 1;\nSELECT 2;", 12, 12, 12};
  auto p = w.panel();
  p->on_editor("explain");
  ASSERT_TRUE(p->task().has_value());
  EXPECT_EQ(std::get<ai::Task::Explain>(p->task()->kind).sql, "SELECT 2");
  p->on_editor("optimize");
  EXPECT_EQ(std::get<ai::Task::Optimize>(p->task()->kind).sql, "SELECT 2") << "a busy request is cancelled";
  EXPECT_EQ(w.prepares.back().first.database, "shop");
  EXPECT_EQ(w.prepares.back().first.host, "127.0.0.1:11434");
}

// Both edits start from the same "SELECT 1", since the fake tab only records them. That is why the
// replace yields "SELECT 3" alone, without the inserted line.
TEST(AiPanelModel, ReplaceAndInsertGoThroughTheTab) {
  World w;
  w.editor = EditorView{"SELECT 1", 8, 8, 8};
  auto p = w.panel();
  EXPECT_EQ(p->replace_label(), "Replace Statement");
  p->insert("SELECT 2");
  p->replace("SELECT 3");
  ASSERT_EQ(w.applied.size(), 2u);
  EXPECT_EQ(w.applied[0].text, "SELECT 1\nSELECT 2\n");
  EXPECT_EQ(w.applied[1].text, "SELECT 3");
  w.editor.reset();
  EXPECT_EQ(p->replace_label(), "Replace");
  p->replace("SELECT 4");
  EXPECT_EQ(w.applied.size(), 2u) << "no editor, nothing done";
}

TEST(AiPanelModel, FooterTimeStopsWithTheRequest) {
  World w;
  auto p = w.panel();
  p->ask("q");
  w.prepares.back().second(World::prepared(*p->task()));
  w.now += std::chrono::milliseconds(1500);
  const std::string running = p->footer();
  w.now += std::chrono::milliseconds(1000);
  EXPECT_NE(p->footer(), running) << "counts up while busy";
  w.runs.back()->push("done");
  w.runs.back()->finish(std::nullopt);
  // The end of the run is noticed here, and the time is fixed at that moment, 2.5 s of fake time
  // after the question.
  p->poll();
  const std::string finished = p->footer();
  EXPECT_TRUE(finished.starts_with("llama-test \u00b7 ")) << finished;
  w.now += std::chrono::seconds(30);
  EXPECT_EQ(p->footer(), finished) << "a finished reply keeps the time it took";
  // Cancelling a finished panel keeps its status but releases the run, and the model name in the
  // footer comes from that run.
  p->cancel();
  EXPECT_TRUE(p->footer().starts_with(" \u00b7 ")) << "the released run names no model";
}

// The line has three sources in turn: settings alone, then the loaded schema summary, then the
// text prepared with the request. Before a summary arrives it must not claim "0 tables".
TEST(AiPanelModel, LivePrivacyLineBeforeAndAfterTheSummary) {
  World w;
  auto p = w.panel();
  const std::string before = p->privacy_text();
  EXPECT_EQ(before.find("0 tables"), std::string::npos) << before;
  EXPECT_NE(before.find("127.0.0.1:11434"), std::string::npos) << before;
  p->refresh_schema();
  ASSERT_EQ(w.summaries.size(), 1u);
  w.summaries.back()({"shop", 3, 9, 0, 100});
  ASSERT_TRUE(p->sent().has_value());
  const std::string after = p->privacy_text();
  EXPECT_NE(after.find("3 tables"), std::string::npos) << after;
  p->refresh_schema();
  EXPECT_EQ(w.summaries.size(), 1u) << "loaded once per database";
  p->toggle_samples();
  EXPECT_NE(p->privacy_text(), after) << "the sample rows sentence";
  // From here the line tells what this request sent, not what the next one would send.
  p->ask("q");
  w.prepares.back().second(World::prepared(*p->task()));
  EXPECT_EQ(p->privacy_text(), "Sends your question to 127.0.0.1:11434.") << "the line of the request made";
}

}  // namespace
