// Saving the diagram: the export set, the suggested name and folder, the
// writes that never replace a file, the developer line, and the flow through
// a scripted save dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "erd/erd_view.hpp"
#include "erd/model/export_file.hpp"
#include "erd_fixture.hpp"
#include "home_environment.hpp"
#include "view_fixture.hpp"
#include "widgets/save_file.hpp"

namespace {

namespace fs = std::filesystem;
using erd_test::Laid;

// Registering in a static initialiser puts the environment in place before the first test runs,
// and googletest owns the object from then on. The tests below need HOME to be set, as they pass
// getenv's result straight to strings and paths.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Reads in binary mode so that comparisons see the exact bytes. A file that cannot be opened gives
// an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ExportSet, ByFocusDepthAndFilter) {
  struct Case {
    const char* name;
    std::optional<std::string> focus;
    unsigned depth;
    std::string filter;
    std::optional<std::set<std::size_t>> expect;
  };
  // Indexes follow shop(): users 0, orders 1, order_items 2. No set at all means the export is not
  // restricted, which is also the answer for an unknown focus. In the depth 2 case the filter
  // hides orders, yet order_items is still reached through it, leaving 0 and 2.
  const Case cases[] = {
      {"everything shown", std::nullopt, 1, "", std::nullopt},
      {"a filter", std::nullopt, 1, "order*", std::set<std::size_t>{1, 2}},
      {"a focus, all shown", std::string("users"), 1, "", std::set<std::size_t>{0, 1}},
      {"a focus at depth 2 with a neighbour filtered out", std::string("users"), 2, "users,order_items",
       std::set<std::size_t>{0, 2}},
      {"a focus the model does not know", std::string("gone"), 1, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l;
    l->focus = c.focus;
    l->depth = c.depth;
    l->filter_text = c.filter;
    // The fields above are assigned directly, so the visible set has to be brought up to date
    // before export_set is asked.
    l->update_visible();
    EXPECT_EQ(l->export_set(), c.expect);
  }
}

TEST(ExportFiles, SuggestedNameAndFolder) {
  struct Case {
    const char* schema;
    bool png;
    const char* name;
  };
  // Separators, control characters and a leading dot each become an underscore, while later dots
  // stay: "../x" turns into "_._x".
  for (const auto& c : {Case{"sales", true, "sales-diagram.png"}, Case{"sales", false, "sales-diagram.svg"},
                        Case{"../x", false, "_._x-diagram.svg"}, Case{"a\\b\x01", false, "a_b_-diagram.svg"},
                        Case{".hidden", true, "_hidden-diagram.png"}}) {
    SCOPED_TRACE(c.schema);
    EXPECT_EQ(tavix::erd::suggested_name(c.schema, c.png), c.name);
  }
  // Copied into a string because the pointer from getenv may not survive unsetenv. The checks in
  // between are EXPECT, which do not return early, so HOME is put back for the tests that follow.
  std::string home = std::getenv("HOME");
  EXPECT_EQ(tavix::erd::dirs_downloads(), fs::path(home) / "Downloads");
  unsetenv("HOME");
  EXPECT_EQ(tavix::erd::dirs_downloads(), fs::path("."));
  setenv("HOME", home.c_str(), 1);
}

TEST(ExportFiles, TheFallbackNeverReplacesAFile) {
  fs::path dir = fs::path(std::getenv("HOME")) / "fallback";
  fs::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next call looks at the folder.
  std::ofstream(dir / "shop-diagram.svg") << "keep me";
  auto first = tavix::erd::write_new_file(dir, "shop-diagram.svg", "<svg/>");
  ASSERT_TRUE(first.ok());
  // Numbering starts at 2 because the plain name counts as the first; the second call finds 2
  // taken and moves on to 3.
  EXPECT_EQ(first.value(), dir / "shop-diagram (2).svg");
  auto second = tavix::erd::write_new_file(dir, "shop-diagram.svg", "<svg/>");
  EXPECT_EQ(second.value(), dir / "shop-diagram (3).svg");
  EXPECT_EQ(slurp(dir / "shop-diagram.svg"), "keep me");
  EXPECT_EQ(slurp(dir / "shop-diagram (2).svg"), "<svg/>");
  // A missing folder is reported as an error rather than created.
  auto missing = tavix::erd::write_new_file(dir / "nope", "a.svg", "x");
  EXPECT_FALSE(missing.ok());
  // A chosen path is replaced (the dialog asked).
  auto chosen = tavix::erd::write_file(dir / "shop-diagram.svg", "new");
  EXPECT_TRUE(chosen.ok());
  EXPECT_EQ(slurp(dir / "shop-diagram.svg"), "new");
}

TEST(ExportFiles, DeveloperLine) {
  EXPECT_EQ(tavix::erd::export_line("/t/a.svg", fs::path("/t/a.svg")), "[erd] export /t/a.svg \xE2\x86\x92 Ok(())\n");
  // The message holds a quote, a backslash and a newline; all three must come out escaped, which
  // keeps the log entry on one line.
  tavix_core::Result<fs::path> bad = tavix_core::Error::io("no \"room\"\\\n");
  EXPECT_EQ(tavix::erd::export_line("/t/a.svg", bad),
            "[erd] export /t/a.svg \xE2\x86\x92 Err(\"no \\\"room\\\"\\\\\\n\")\n");
}

/// The scripted save dialog in use while it lives.
struct ScriptedPrompt {
  tavix::widgets::ScriptedSavePrompt prompt;
  // The pointer is registered globally and refers to this object's own member, so the destructor
  // has to clear it. Two of these alive together would share that one slot, and the first to go
  // would empty it.
  ScriptedPrompt() { tavix::widgets::set_save_prompt(&prompt); }
  ~ScriptedPrompt() { tavix::widgets::set_save_prompt(nullptr); }
};

/// A view on the shop catalog with a scripted dialog.
struct Flow : ScriptedPrompt, erd_test::ShownView {
  // ScriptedPrompt is the first base, so the dialog is installed before the view is built and
  // removed after the view is gone.
  explicit Flow(std::string schema = "shop") : ShownView("export-test", std::move(schema)) {}
};

TEST(ExportFlow, ChosenDismissedAndFailed) {
  fs::path downloads = fs::path(std::getenv("HOME")) / "Downloads";
  // The folder must exist beforehand, since the fallback write fails in a missing one.
  fs::create_directories(downloads);
  fs::path chosen = fs::path(std::getenv("HOME")) / "chosen.svg";
  {
    Flow f;
    // An answer pairs a path with an error text: a path and no error means chosen, no path and an
    // error means the dialog itself failed.
    f.prompt.answers.push_back({chosen, ""});
    f.view->tab().export_file(false);
    ASSERT_EQ(f.prompt.asked.size(), 1u);
    EXPECT_EQ(f.prompt.asked[0].folder, downloads);
    EXPECT_EQ(f.prompt.asked[0].name, "shop-diagram.svg");
    // The file is written after export_file returns, so the toast is awaited before the file is
    // read.
    ASSERT_TRUE(f.wait_toast());
    EXPECT_EQ(f.toasts[0], "Saved " + chosen.string());
    std::string doc = slurp(chosen);
    EXPECT_EQ(doc.rfind("<svg xmlns=", 0), 0u);
    EXPECT_NE(doc.find(">order_items<"), std::string::npos);
  }
  {
    Flow f;
    f.view->tab().export_file(false);  // no answer queued: dismissed
    // Nothing signals that no toast will come, so the test gives one a fixed time to appear.
    QTest::qWait(100);
    EXPECT_TRUE(f.toasts.empty());
    EXPECT_FALSE(fs::exists(downloads / "shop-diagram.svg"));
  }
  {
    // Forces the fallback to pick a numbered name. This block has to follow the dismissed one,
    // which checks that the plain file does not exist.
    std::ofstream(downloads / "shop-diagram.svg") << "older";
    Flow f;
    f.prompt.answers.push_back({std::nullopt, "no portal"});
    f.view->tab().export_file(false);
    ASSERT_TRUE(f.wait_toast());
    EXPECT_EQ(f.toasts[0], "Saved " + (downloads / "shop-diagram (2).svg").string());
    EXPECT_EQ(slurp(downloads / "shop-diagram.svg"), "older");
  }
  {
    Flow f;
    // With an explicit path no dialog answer is needed; the write fails because the folder
    // "missing" was not created.
    f.view->tab().export_file(false, (fs::path(std::getenv("HOME")) / "missing" / "x.svg").string());
    ASSERT_TRUE(f.wait_toast());
    EXPECT_EQ(f.toasts[0].rfind("Export failed: ", 0), 0u);
  }
}

TEST(ExportFlow, HostileSchemaStaysInDownloads) {
  fs::path downloads = fs::path(std::getenv("HOME")) / "Downloads";
  fs::create_directories(downloads);
  Flow f("../../etc/x");
  // A failed dialog sends the export to the fallback folder, where an uncleaned name could climb
  // out. With each slash replaced, "../../etc/x" becomes the single file name "_._.._etc_x".
  f.prompt.answers.push_back({std::nullopt, "failed"});
  f.view->tab().export_file(false);
  EXPECT_EQ(f.prompt.asked[0].name, "_._.._etc_x-diagram.svg");
  ASSERT_TRUE(f.wait_toast());
  EXPECT_TRUE(fs::exists(downloads / "_._.._etc_x-diagram.svg"));
}

TEST(ExportFlow, ATabClosedBeforeTheJobEndsGetsNoToast) {
  fs::path target = fs::path(std::getenv("HOME")) / "closed.svg";
  auto f = std::make_unique<Flow>();
  f->view->tab().export_file(false, target.string());
  // Only the view is destroyed; the Flow and its toast list live on, so a late toast would still
  // be seen after the wait.
  f->view.reset();
  QTest::qWait(200);
  EXPECT_TRUE(f->toasts.empty());
}

}  // namespace
