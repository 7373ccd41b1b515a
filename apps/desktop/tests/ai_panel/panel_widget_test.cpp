// The assistant panel in an offscreen query tab: toggling, a reply streamed
// from the provider stand-in, Stop, Replace, "Ask AI to fix", and its look
// in a dark and a light theme.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <chrono>
#include <thread>

#include "ai-server/ai_server.hpp"
#include "ai_panel/panel_widget.hpp"
#include "ai_panel/registry.hpp"
#include "ai_panel/reply_canvas.hpp"
#include "ai_panel/settings_cache.hpp"
#include "ai_panel/settings_dialog.hpp"
#include "app_keys.hpp"
#include "gallery.hpp"
#include "layout_check.hpp"
#include "query/query_tab_view.hpp"
#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"
#include "theme/themes.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace {

using namespace tavix::ai_panel;
using namespace std::chrono_literals;
namespace ai = tavix_core::ai;

// Runs the Qt event loop until `done` holds and returns false if the limit passes first. The
// condition is tested before any event is handled, so one that already holds returns at once. A
// condition that is never true turns the call into a fixed wait, which the tests use to show that
// nothing more happens.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Keeps an idle loop from using a full core, and gives other threads time to deliver.
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// One streamed chunk in the chat completions format. Only line feeds are escaped, so a piece must
// not contain quotes or backslashes, which would break the JSON.
std::string event(const std::string& t) {
  std::string escaped;
  for (char c : t) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  return R"({"choices":[{"delta":{"content":")" + escaped + "\"}}]}";
}

// Fixture with a local server in the provider's place, a registry of its own and keys held in
// memory. The real streaming client runs against that server, so replies arrive asynchronously and
// tests must pump events to see them.
class AiPanelView : public ::testing::Test {
 public:
  void SetUp() override {
    tavix::widgets::use_theme(tavix::theme::kTavixDark);
    // The key store is shared by the whole process, which is why TearDown takes it out again. It
    // has to be in place before the key is set.
    ai::use_key_store(tavix_core::memory_secret_store());
    ASSERT_TRUE(ai::set_key(ai::Provider::OpenAi, "test-key").ok());
    ai::AiSettings s;
    s.provider = ai::Provider::OpenAi;
    // Points the provider at the local server, so the unchanged client sends its requests there.
    s.set_model(ai::Provider::OpenAi, "gpt-test", server_.url("/v1"));
    panels_->settings()->set(s);
  }
  void TearDown() override { ai::use_key_store(nullptr); }

  // A tab whose assistant calls reach the test's registry.
  tavix::query::QueryTabInit wired(tavix::query::QueryTabInit init) {
    // The lambda captures the fixture, which outlives the tabs because each is a local of a test
    // body.
    init.env = [this](tavix::query::QueryTabView& view) {
      tavix::query::model::QueryTabEnv env;
      panels_->wire_tab(view, env);
      return env;
    };
    return init;
  }

  // Services with the real streaming client and a preparation that needs no database.
  PanelServices services() {
    // Only streaming stays real. The two replacements below call `done` before they return, so a
    // question goes straight on to streaming, and a reply with SQL is accepted as soon as its
    // stream ends.
    PanelServices s = live_services(&owner_, nullptr, panels_->settings());
    s.prepare = [](ai::context::PrepareInput in, std::function<void(ai::context::PrepareResult)> done) {
      ai::context::Prepared p;
      p.task = std::move(in.task);
      p.system = "system";
      p.summary = {"shop", 1, 2, 0, 10};
      // Built from the request's host, so the privacy line still follows the settings.
      p.privacy = "Sends to " + in.host + ": your question.";
      done(std::move(p));
    };
    s.check = [](std::string, std::string, std::function<void(tavix_core::Result<std::string>)> done) {
      done(std::string("plan"));
    };
    return s;
  }
  // Scripts the next reply; call it before the question is asked. Each piece becomes one event,
  // sent after `gap`. With `trickle` the closing [DONE] is left out, so the reply stays unfinished
  // until the client stops it.
  void reply_with(std::vector<std::string> pieces, tavix_test::Ms gap = 5ms,
                  std::optional<tavix_test::Ms> trickle = {}) {
    tavix_test::AiScript script;
    // The blank line made by the two line feeds is what ends a server-sent event.
    for (auto& p : pieces) script.body.push_back({gap, "data: " + event(p) + "\n\n"});
    if (!trickle) script.body.push_back({gap, "data: [DONE]\n\n"});
    script.trickle = trickle;
    server_.script("/v1/chat/completions", script);
  }

  std::shared_ptr<Registry> panels_ = std::make_shared<Registry>();
  tavix_test::AiServer server_;
  QObject owner_;
};

TEST_F(AiPanelView, ToggleOpensBetweenToolbarAndEditorAndCloses) {
  tavix::query::QueryTabView tab(tavix::query::QueryTabInit{"Query 1", nullptr, "shop", {}, "SELECT 1", {}, {}, {}});
  tab.resize(900, 600);
  tab.show();
  // The registry finds a panel by the tab's id, so the same id has to be used for attach, toggle
  // and is_open.
  panels_->attach(41, &tab);
  panels_->toggle(41, &tab);
  ASSERT_TRUE(pump_until([&] { return panels_->is_open(41); }));
  auto* panel = tab.findChild<PanelWidget*>("ai-panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  // Panel and editor may sit in different parents, so both positions are mapped to the tab before
  // they are compared.
  EXPECT_LT(panel->mapTo(&tab, QPoint(0, 0)).y(), tab.editor()->mapTo(&tab, QPoint(0, 0)).y()) << "above the editor";
  EXPECT_TRUE(pump_until([&] { return panel->question()->hasFocus(); }));
  // Closing hides the panel but doesn't delete it, so `panel` is still valid below. Focus must go
  // back to the editor, or the user's typing would go nowhere.
  panels_->toggle(41, &tab);
  ASSERT_TRUE(pump_until([&] { return !panels_->is_open(41); }));
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(pump_until([&] { return tab.editor()->hasFocus(); }));
}

// At the tab sizes of a 1024×700 and a 1440×900 window the question field
// keeps its 220 px, its buttons and "Sample rows" are whole and the privacy
// line wraps with every line drawn.
TEST_F(AiPanelView, TheBarIsWholeAtWindowSizes) {
  const tavix_test::AppFont font;
  std::uint64_t id = 60;
  for (const auto& size : tavix_test::kTabSizes) {
    SCOPED_TRACE(size.name);
    tavix::query::QueryTabView tab(tavix::query::QueryTabInit{"Query 1", nullptr, "shop", {}, "SELECT 1", {}, {}, {}});
    tab.resize(size.size);
    tab.show();
    // Sizes are final only once the window is exposed; the short wait further down lets the layout
    // settle after the panel opens.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    panels_->attach(++id, &tab);
    panels_->toggle(id, &tab);
    ASSERT_TRUE(pump_until([&] { return panels_->is_open(id); }));
    QTest::qWait(20);
    auto* panel = tab.findChild<PanelWidget*>("ai-panel");
    ASSERT_TRUE(panel);
    // A top-level widget grows when its contents need more room. An unchanged width therefore
    // shows that the bar fits, and did not just stretch the window.
    EXPECT_EQ(tab.width(), size.size.width());
    EXPECT_GE(panel->question()->width(), PanelWidget::kQuestionMinimum);
    tavix_test::expect_laid_out(&tab, {"ai-question", "ai-ask", "ai-explain", "ai-opt", "ai-samples",
                                       "ai-samples-label", "ai-settings", "ai-close", "ai-privacy"});
    auto* samples = tab.findChild<QLabel*>("ai-samples-label");
    ASSERT_TRUE(samples);
    tavix_test::expect_text_room(samples, samples->font(), samples->text(), 0);
    for (const char* b : {"ai-explain", "ai-opt"}) {
      auto* button = tab.findChild<QAbstractButton*>(b);
      EXPECT_GE(button->width(), button->sizeHint().width()) << b;
    }
    auto* privacy = tab.findChild<QLabel*>("ai-privacy");
    ASSERT_TRUE(privacy);
    ASSERT_FALSE(privacy->text().isEmpty());
    // For a wrapping label, `heightForWidth` gives the height all its lines need at the current
    // width.
    EXPECT_GE(privacy->height(), privacy->heightForWidth(privacy->width())) << "no line cut";
  }
}

// Saving other settings re-reads "Sends to …" in the open panel.
TEST_F(AiPanelView, SavedSettingsShowInTheOpenPanel) {
  tavix::query::QueryTabView tab(tavix::query::QueryTabInit{"Query 1", nullptr, "shop", {}, "SELECT 1", {}, {}, {}});
  tab.resize(900, 600);
  tab.show();
  panels_->attach(42, &tab);
  panels_->toggle(42, &tab);
  ASSERT_TRUE(pump_until([&] { return panels_->is_open(42); }));
  auto* privacy = tab.findChild<QLabel*>("ai-privacy");
  ASSERT_NE(privacy, nullptr);
  EXPECT_EQ(privacy->text().indexOf("other.example"), -1);
  // Saving reports success and writes nothing, so the test leaves no settings behind. The new
  // address still reaches the panel through the settings object it shares with the dialog.
  FormServices quiet;
  quiet.save = [](const ai::AiSettings&) { return tavix_core::Status{}; };
  quiet.now = [] { return std::chrono::steady_clock::now(); };
  SettingsDialog dialog(
      panels_->settings(), [quiet](QObject*) { return quiet; }, &tab);
  // The dialog is never shown; its fields are driven directly. The privacy line is read right
  // after the click without pumping, so the update has to happen within the click itself.
  dialog.findChild<QLineEdit*>("ai-base")->setText("http://other.example/v1");
  dialog.findChild<QAbstractButton*>("ai-done")->click();
  EXPECT_NE(privacy->text().indexOf("other.example"), -1) << privacy->text().toStdString();
}

// A value longer than one byte is asked as a question, while a single byte only opens the panel.
// The variable stays set while the tab is hidden and shown again, which proves that it works once
// per tab.
TEST_F(AiPanelView, DeveloperVariableOpensEachNewTabsPanelOnce) {
  struct Case {
    const char* name;
    const char* value;
    std::optional<std::string> asked;
  } cases[] = {{"a question is asked", "why so slow?", "why so slow?"}, {"one byte only opens", "1", std::nullopt}};
  tavix::app::TabId id = 70;
  for (const auto& c : cases) {
    // Scripted before the tab shows, because the question is then sent without a click. In the
    // second case nothing asks, so the script goes unused.
    reply_with({"Because."});
    tavix_test::ScopedEnv dev("TAVIX_DEV_AI", std::string(c.value));
    tavix::query::QueryTabView tab(wired({"Query 7", nullptr, "shop", {}, "SELECT 1", {}, {}, {}}));
    // Set before the tab shows, since the panel opens by itself under this id.
    tab.set_entity_id(++id);
    tab.resize(900, 600);
    tab.show();
    ASSERT_TRUE(pump_until([&] { return panels_->is_open(id); })) << c.name;
    auto* panel = tab.findChild<PanelWidget*>("ai-panel");
    ASSERT_NE(panel, nullptr) << c.name;
    EXPECT_TRUE(panel->isVisible()) << c.name;
    if (c.asked) {
      ASSERT_TRUE(panel->model().task().has_value()) << c.name;
      EXPECT_EQ(std::get<ai::Task::Ask>(panel->model().task()->kind).question, *c.asked) << c.name;
      EXPECT_EQ(panel->question()->text().toStdString(), *c.asked) << c.name;
    } else {
      EXPECT_FALSE(panel->model().task().has_value()) << c.name;
    }
    // Closed by the user, it stays closed when the tab shows again.
    panels_->toggle(id, &tab);
    ASSERT_TRUE(pump_until([&] { return !panels_->is_open(id); })) << c.name;
    tab.hide();
    tab.show();
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed 100
    // ms in which a wrong reopening would show up.
    pump_until([] { return false; }, 100ms);
    EXPECT_FALSE(panels_->is_open(id)) << c.name;
    EXPECT_FALSE(panel->isVisible()) << c.name;
  }
}

// The tab has to be `wired`, as the key reaches the registry through the tab's environment;
// without that the press would open nothing here.
TEST_F(AiPanelView, CmdJOpensThePanelThroughTheKeyMap) {
  tavix_test::install_app_keys();
  tavix::keys::keymap().add(tavix::keys::ai_bindings());
  tavix::query::QueryTabView tab(wired({"Query 8", nullptr, "shop", {}, "SELECT 1", {}, {}, {}}));
  tab.set_entity_id(90);
  tab.resize(900, 600);
  tab.show();
  tab.activateWindow();
  tab.editor()->setFocus();
  ASSERT_TRUE(pump_until([&] { return tab.editor()->hasFocus(); }));
  // Qt maps ControlModifier to the Cmd key on macOS and to Ctrl elsewhere.
  QTest::keyClick(tab.editor(), Qt::Key_J, Qt::ControlModifier);
  ASSERT_TRUE(pump_until([&] { return panels_->is_open(90); }));
  // A second handler for the same press would close the panel again, so the state is checked once
  // more after a while.
  pump_until([] { return false; }, 100ms);
  EXPECT_TRUE(panels_->is_open(90)) << "one press opens it, and nothing else toggles it back";
  auto* panel = tab.findChild<PanelWidget*>("ai-panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
}

TEST_F(AiPanelView, AskStreamsIntoTheOutputAndStopReturnsToIdle) {
  // The pieces split the code block in the middle of the query, so the fence is open for a while
  // and the canvas has to join the parts.
  reply_with({"Here:\n", "```sql\nSELECT id ", "FROM orders\n```\n", "Done."});
  TabLink link;
  link.database = [] { return std::string("shop"); };
  PanelWidget panel(
      services(), link, [] {}, [] {});
  panel.resize(900, 400);
  panel.show();
  panel.question()->setText("top orders");
  panel.findChild<QAbstractButton*>("ai-ask")->click();
  // Finished comes after the stream has ended and the check has answered, so the verdict below can
  // be read without more waiting.
  ASSERT_TRUE(pump_until([&] { return panel.model().status() == PanelStatus::Finished; }))
      << static_cast<int>(panel.model().status()) << " " << panel.model().error().value_or("");
  auto* out = panel.findChild<QScrollArea*>("ai-out");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->isVisible());
  EXPECT_LE(out->maximumHeight(), 280);
  const std::string text = panel.canvas()->plain_text().toStdString();
  EXPECT_NE(text.find("Here:"), std::string::npos) << text;
  EXPECT_NE(text.find("Done."), std::string::npos) << text;
  EXPECT_NE(text.find("FROM"), std::string::npos) << "the code block";
  EXPECT_TRUE(panel.findChild<QAbstractButton*>("ai-replace")->isVisible());
  EXPECT_EQ(panel.model().check().kind, CheckOutcome::Kind::Accepted);
  // An accepted query needs no repair, so the server sees one request.
  EXPECT_EQ(server_.requests().size(), 1u);

  // This reply never ends by itself, which keeps the panel streaming until Stop is clicked.
  reply_with({"thinking"}, 5ms, 50ms);
  panel.question()->setText("again");
  panel.findChild<QAbstractButton*>("ai-ask")->click();
  // Waits for text, not just for the status, so that there is a partial reply for Stop to keep.
  ASSERT_TRUE(pump_until([&] { return panel.model().reply() == "thinking"; }));
  EXPECT_TRUE(panel.findChild<QAbstractButton*>("ai-stop")->isVisible());
  panel.findChild<QAbstractButton*>("ai-stop")->click();
  // Read without pumping: the click alone must bring the panel back to Idle.
  EXPECT_EQ(panel.model().status(), PanelStatus::Idle);
  EXPECT_TRUE(panel.findChild<QAbstractButton*>("ai-ask")->isVisible());
  EXPECT_NE(panel.canvas()->plain_text().toStdString().find("thinking"), std::string::npos)
      << "the partial reply stays";
}

// The editor starts empty, hence the label "Use in Editor", and a replace then fills it with the
// bare SQL, without fences.
TEST_F(AiPanelView, ReplaceFillsTheEditorAndRunsNothing) {
  reply_with({"```sql\nSELECT 42\n```"});
  tavix::query::QueryTabView tab(tavix::query::QueryTabInit{"Query 1", nullptr, "shop", {}, "", {}, {}, {}});
  tab.show();
  // The tab is declared before the panel and so is destroyed after it, which keeps this pointer
  // valid for as long as the panel can call the lambdas.
  QPointer<tavix::query::QueryTabView> t(&tab);
  TabLink link;
  link.database = [] { return std::string("shop"); };
  link.editor = [t] {
    EditorView v;
    v.text = t->editor()->text_utf8();
    return std::optional<EditorView>(v);
  };
  link.apply = [t](const Edit& e) {
    t->editor()->set_text_utf8(e.text);
    return true;
  };
  PanelWidget panel(
      services(), link, [] {}, [] {});
  panel.show();
  panel.question()->setText("answer");
  panel.findChild<QAbstractButton*>("ai-ask")->click();
  ASSERT_TRUE(pump_until([&] { return panel.model().status() == PanelStatus::Finished; }));
  auto* replace = panel.findChild<QAbstractButton*>("ai-replace");
  EXPECT_EQ(replace->text(), "Use in Editor");
  replace->click();
  EXPECT_EQ(tab.editor()->text_utf8(), "SELECT 42");
  // An empty last run and no console show that the SQL was only written to the editor.
  EXPECT_TRUE(tab.last_run().empty()) << "nothing ran";
  EXPECT_EQ(tab.console(), nullptr);
}

TEST_F(AiPanelView, AskAiToFixOpensThePanelWithAFix) {
  tavix::query::QueryTabView tab(tavix::query::QueryTabInit{"Query 2", nullptr, "shop", {}, "SELEC 1", {}, {}, {}});
  tab.show();
  // The panel is neither attached nor toggled first: this call opens it and starts the request.
  // The registry's own services are used here, so the missing session makes the preparation fail
  // for real.
  panels_->ask_fix(52, &tab, "SELEC 1", "You have an error in your SQL syntax");
  ASSERT_TRUE(pump_until([&] { return panels_->is_open(52); }));
  auto* panel = tab.findChild<PanelWidget*>("ai-panel");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->model().task().has_value());
  const auto& fix = std::get<ai::Task::Fix>(panel->model().task()->kind);
  EXPECT_EQ(fix.sql, "SELEC 1");
  EXPECT_EQ(fix.error, "You have an error in your SQL syntax");
  EXPECT_EQ(panel->model().error(), "This tab has no connection.") << "no session: the preparation says why";
}

// Compares single pixels with the palette instead of a stored picture, so font differences don't
// matter. The theme is global, and SetUp puts the dark one back for each test.
TEST_F(AiPanelView, LooksInDarkAndLightThemes) {
  for (std::size_t index : {tavix::theme::kTavixDark, tavix::theme::kTavixLight}) {
    SCOPED_TRACE(index);
    tavix::widgets::use_theme(index);
    reply_with({"Plan:\n```sql\nSELECT 1\n```"});
    PanelWidget panel(
        services(), TabLink{}, [] {}, [] {});
    panel.resize(900, 300);
    panel.show();
    panel.question()->setText("q");
    panel.findChild<QAbstractButton*>("ai-ask")->click();
    ASSERT_TRUE(pump_until([&] { return panel.model().status() == PanelStatus::Finished; }));
    // Pending layout work has to finish before `sizeHint` counts the reply, and once more after
    // the resize before the picture is taken.
    QApplication::processEvents();
    panel.resize(900, panel.sizeHint().height());
    QApplication::processEvents();
    const QImage shot = panel.grab().toImage();
    const auto& pal = tavix::widgets::palette_now();
    const QColor bg = tavix::widgets::Paint(tavix::theme::PaletteEntry::BgPanel).resolve(pal);
    EXPECT_EQ(shot.pixelColor(2, 2), bg);
    const QRect code = panel.canvas()->code_rect(0);
    ASSERT_FALSE(code.isEmpty());
    // A point 4 px from the right edge of the code box, at half height: the short query ends well
    // before it, so the pixel shows the box's background. The box is in canvas coordinates and
    // must be mapped to the panel.
    const QPoint inside = panel.canvas()->mapTo(&panel, QPoint(code.right() - 4, code.center().y()));
    EXPECT_EQ(shot.pixelColor(inside), tavix::widgets::Paint(tavix::theme::PaletteEntry::BgInput).resolve(pal));
    // Guards against both rounds using one theme, since comparing with the current palette would
    // pass then too.
    if (index == tavix::theme::kTavixDark) {
      EXPECT_LT(bg.lightness(), 100);
    } else {
      EXPECT_GT(bg.lightness(), 150);
    }
    // Pictures are written only when the variable is set; the folder must exist, as saving does
    // not create it.
    if (const char* dir = std::getenv("TAVIX_SHOT_DIR"))
      shot.save(QString::fromUtf8(dir) +
                (index == tavix::theme::kTavixDark ? "/ai-panel-dark.png" : "/ai-panel-light.png"));
  }
}

}  // namespace
