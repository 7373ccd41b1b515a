#include "widgets/code_editor.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gallery.hpp"
#include "highlight/highlighter.hpp"
#include "theme/editor_style.hpp"
#include "theme/registry.hpp"
#include "theme/theme_json.hpp"
#include "theme/themes.hpp"

namespace tavix::widgets {
namespace {

using S = QsciScintillaBase;

std::vector<unsigned char> shown(CodeEditor& e) {
  const auto n = static_cast<std::size_t>(e.SendScintilla(S::SCI_GETLENGTH));
  std::vector<unsigned char> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<unsigned char>(e.SendScintilla(S::SCI_GETSTYLEAT, static_cast<unsigned long>(i)));
  return out;
}

std::vector<unsigned char> fresh(const char* language, const std::string& text) {
  auto h = highlight::Highlighter::create(*highlight::grammar_for(language), &theme::editor_style);
  EXPECT_TRUE(h.ok());
  (*h)->parse(text);
  std::vector<unsigned char> out;
  (*h)->style(text, 0, text.size(), out);
  return out;
}

void expect_fresh(CodeEditor& e, const std::string& where) {
  const std::string text = e.text_utf8();
  const auto want = fresh(e.language().toStdString().c_str(), text);
  const auto got = shown(e);
  ASSERT_EQ(got.size(), want.size()) << where;
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(int(got[i]), int(want[i])) << where << ": byte " << i << " of «" << text << "»";
}

int style_at(CodeEditor& e, std::size_t at) {
  return static_cast<int>(e.SendScintilla(S::SCI_GETSTYLEAT, static_cast<unsigned long>(at)));
}

// Every style of a code view draws in the editor's monospace font and size:
// each character of a highlighted line starts one cell after the last, at
// any zoom (quoted names, keywords and spaces alike).
TEST(CodeEditor, EveryStyleHasTheEditorsFontAndSize) {
  for (float zoom : {1.0F, 1.4F}) {
    use_theme(theme::kTavixDark, "DejaVu Sans Mono");
    theme::toolkit().mono_size = 12.0F * zoom;
    CodeEditor e("sql");
    e.setReadOnly(true);
    e.resize(900, 200);
    e.show();
    const std::string text = "CREATE TABLE `orders` (id int NOT NULL, 'x' SET `name` = 1);";
    e.set_text_utf8(text);
    e.style_to(text.size());
    ASSERT_GT(style_at(e, 0), 0) << "highlighted";
    const auto family = [&](int style) {
      char name[128] = {};
      e.SendScintilla(S::SCI_STYLEGETFONT, static_cast<unsigned long>(style), name);
      return std::string(name);
    };
    const long size = e.SendScintilla(S::SCI_STYLEGETSIZEFRACTIONAL, static_cast<unsigned long>(S::STYLE_DEFAULT));
    for (int style = 0; style <= static_cast<int>(theme::kSyntaxStyleNames.size()); ++style) {
      EXPECT_EQ(family(style), family(S::STYLE_DEFAULT)) << "style " << style;
      EXPECT_EQ(e.SendScintilla(S::SCI_STYLEGETSIZEFRACTIONAL, static_cast<unsigned long>(style)), size)
          << "style " << style;
    }
    const auto x = [&](std::size_t at) {
      return e.SendScintilla(S::SCI_POINTXFROMPOSITION, 0UL, static_cast<long>(at));
    };
    const double cell = static_cast<double>(x(text.size()) - x(0)) / static_cast<double>(text.size());
    EXPECT_GT(cell, 6.0 * zoom);
    for (std::size_t i = 1; i < text.size(); ++i)
      ASSERT_NEAR(static_cast<double>(x(i) - x(0)), static_cast<double>(i) * cell, 1.0)
          << "zoom " << zoom << ", byte " << i << " of «" << text << "»";
  }
  theme::toolkit().mono_size = 12.0F;
}

TEST(CodeEditor, TextIsTheDocumentsOwnBytes) {
  CodeEditor e("sql");
  // Multi-byte text, and bytes that are not UTF-8 (typed in raw, as a
  // paste of another encoding can leave them): byte offsets must match.
  const std::string raw = "SELECT 'caf\xC3\xA9', '\xFF\xFE' FROM t;";
  e.SendScintilla(S::SCI_ADDTEXT, static_cast<unsigned long>(raw.size()), raw.c_str());
  EXPECT_EQ(e.text_utf8(), raw);
  EXPECT_EQ(e.text_view(), raw);
  EXPECT_EQ(e.text_utf8().size(), static_cast<std::size_t>(e.SendScintilla(S::SCI_GETLENGTH)));
  EXPECT_EQ(e.bytes(8, 13), "caf\xC3\xA9");
  e.set_text_utf8("");
  EXPECT_EQ(e.text_utf8(), "");
}

TEST(CodeEditor, HighlightsItsLanguage) {
  CodeEditor e("sql");
  e.resize(400, 200);
  EXPECT_TRUE(e.highlighted());
  const std::string text = "SELECT 'é' FROM t -- note";
  e.set_text_utf8(text);
  e.style_to(text.size());
  EXPECT_EQ(style_at(e, 0), theme::editor_style("keyword"));
  EXPECT_EQ(style_at(e, text.find("'é'") + 2), theme::editor_style("string"));
  EXPECT_EQ(style_at(e, text.find("--")), theme::editor_style("comment"));
  e.set_language("");
  EXPECT_FALSE(e.highlighted());
  for (unsigned char s : shown(e)) EXPECT_EQ(s, theme::kPlainStyle);
  e.set_language("json");
  e.set_text_utf8(R"({"a": 1})");
  e.style_to(8);
  expect_fresh(e, "json");
}

struct Edit {
  const char* name;
  void (*apply)(CodeEditor&);
};

void send(CodeEditor& e, unsigned int m, unsigned long w, const char* l) { e.SendScintilla(m, w, l); }

// Edits as a user makes them, each followed by the styling a paint asks for.
TEST(CodeEditor, EditsKeepStylesEqualToAFullParse) {
  const Edit edits[] = {
      {"typing at the end", [](CodeEditor& e) { e.append("\nSELECT 'x' FROM w;"); }},
      {"opening a comment at the top", [](CodeEditor& e) { send(e, S::SCI_INSERTTEXT, 0, "/* "); }},
      {"closing it below", [](CodeEditor& e) { e.append(" */"); }},
      {"deleting across lines", [](CodeEditor& e) { e.SendScintilla(S::SCI_DELETERANGE, 2UL, 30L); }},
      {"replacing a selection",
       [](CodeEditor& e) {
         e.SendScintilla(S::SCI_SETSEL, 0UL, 4L);
         send(e, S::SCI_REPLACESEL, 0, "SELECT $$ it's $$, \"q\" FROM `t`\n");
       }},
      {"undo", [](CodeEditor& e) { e.undo(); }},
      {"redo", [](CodeEditor& e) { e.redo(); }},
      {"multi-byte text", [](CodeEditor& e) { send(e, S::SCI_INSERTTEXT, 7, "'€ü' ,"); }},
      {"replacing everything", [](CodeEditor& e) { e.set_text_utf8("UPDATE t SET a = 'b' WHERE c = 1;"); }},
  };
  CodeEditor e("sql");
  e.resize(500, 300);
  e.set_text_utf8("SELECT a FROM t WHERE b = 1;\nSELECT c FROM u; -- tail\nSELECT 2.5;");
  e.style_to(static_cast<std::size_t>(e.length()));
  expect_fresh(e, "start");
  for (const Edit& edit : edits) {
    edit.apply(e);
    e.style_to(static_cast<std::size_t>(e.length()));
    expect_fresh(e, edit.name);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// An edit whose new styles lie above it restyles them once the event loop
// runs, without a paint asking.
TEST(CodeEditor, StylesAboveAnEditFollowWithoutAPaint) {
  CodeEditor e("sql");
  e.set_text_utf8("/* SELECT 1;\nSELECT 2;\nSELECT 3;\n");
  e.style_to(static_cast<std::size_t>(e.length()));
  const std::size_t second = e.text_utf8().find("SELECT 2");
  EXPECT_EQ(style_at(e, second), theme::editor_style("keyword"));
  e.append("*/");
  QCoreApplication::processEvents();
  EXPECT_EQ(style_at(e, second), theme::editor_style("comment"));
}

// With no assistive tool listening, a shown editor's accessible interface
// is a plain one (QScintilla's counts the characters up to the caret on
// every update of the view); once a tool is active, the editor's text is
// there to read.
TEST(CodeEditor, AccessibleTextOnceAnAssistiveToolListens) {
  CodeEditor e("sql");
  e.set_text_utf8("SELECT 1;");
  e.show();
  QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&e);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->textInterface(), nullptr);
  // What the platform tells its observers when a tool starts listening.
  QAccessible::setActive(true);
  QAccessibleInterface* full = QAccessible::queryAccessibleInterface(&e);
  ASSERT_TRUE(full && full->textInterface());
  EXPECT_EQ(full->textInterface()->text(0, 6), QString("SELECT"));
  QAccessible::setActive(false);
}

// Background parses run when the test says: the work and its delivery are
// two steps, so edits can land between them.
struct Parses {
  struct Job {
    std::function<void()> work, done;
  };
  std::vector<Job> queued;

  ParseExecutor executor() {
    return [this](std::function<void()> work, std::function<void()> done) {
      queued.push_back({std::move(work), std::move(done)});
    };
  }
  // Runs the oldest job's work, or delivers it once run.
  void work() { queued.front().work(); }
  void deliver() {
    Job job = std::move(queued.front());
    queued.erase(queued.begin());
    job.done();
  }
  void settle() {
    while (!queued.empty()) {
      work();
      deliver();
    }
  }
  // Runs and delivers every job but the oldest: the whole parse held back.
  void settle_after_first() {
    while (queued.size() > 1) {
      Job job = std::move(queued[1]);
      queued.erase(queued.begin() + 1);
      job.work();
      job.done();
    }
  }
};

// What lands while a parse is out: each edit comes before its parse's work,
// between the work and its delivery, or not at all; the styles end equal a
// full parse, also for rows painted meanwhile.
TEST(CodeEditor, EditsDuringABackgroundParseEndEqualToAFullParse) {
  enum class When { BeforeWork, BeforeDelivery, Quiet };
  struct Case {
    const char* name;
    void (*apply)(CodeEditor&);
    When when;
  };
  const Case cases[] = {
      {"opening a comment at the top", [](CodeEditor& e) { send(e, S::SCI_INSERTTEXT, 0, "/* "); }, When::BeforeWork},
      {"closing it below", [](CodeEditor& e) { e.append(" */"); }, When::BeforeDelivery},
      {"typing in a string", [](CodeEditor& e) { send(e, S::SCI_INSERTTEXT, 40, "'it''s'"); }, When::BeforeDelivery},
      {"deleting across lines", [](CodeEditor& e) { e.SendScintilla(S::SCI_DELETERANGE, 2UL, 30L); }, When::Quiet},
      {"undo", [](CodeEditor& e) { e.undo(); }, When::BeforeWork},
      {"multi-byte text", [](CodeEditor& e) { send(e, S::SCI_INSERTTEXT, 7, "'€ü' ,"); }, When::BeforeDelivery},
      {"replacing everything",
       [](CodeEditor& e) { e.set_text_utf8("UPDATE t SET a = 'b' WHERE c = 1; -- x\nSELECT 2;"); },
       When::BeforeDelivery},
  };
  Parses parses;
  CodeEditor e("sql");
  e.resize(500, 300);
  e.set_async_from(0);
  e.set_parse_executor(parses.executor());
  e.set_text_utf8("SELECT a FROM t WHERE b = 1;\nSELECT c FROM u; -- tail\nSELECT 2.5;\nSELECT 'q' FROM w;\n");
  e.style_to(static_cast<std::size_t>(e.length()));
  EXPECT_FALSE(e.styles_current());
  parses.settle();
  EXPECT_TRUE(e.styles_current());
  expect_fresh(e, "start");
  for (const Case& c : cases) {
    // A parse is out when the edit lands.
    send(e, S::SCI_INSERTTEXT, 0, " ");
    e.style_to(static_cast<std::size_t>(e.length()));
    ASSERT_EQ(parses.queued.size(), 1u) << c.name;
    if (c.when == When::BeforeDelivery) parses.work();
    if (c.when != When::Quiet) {
      c.apply(e);
      // A paint meanwhile styles its rows with the tree as it was.
      e.style_to(static_cast<std::size_t>(e.length()));
    }
    parses.settle();
    QCoreApplication::processEvents();
    e.style_to(static_cast<std::size_t>(e.length()));
    EXPECT_TRUE(e.styles_current()) << c.name;
    expect_fresh(e, c.name);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// `text` in an editor `height` pixels tall whose parses all run through
// `parses`, parsed and styled.
void open_parsed(CodeEditor& e, Parses& parses, const std::string& text, int height) {
  e.resize(500, height);
  e.set_async_from(0);
  e.set_parse_executor(parses.executor());
  e.set_text_utf8(text);
  e.style_to(text.size());
  parses.settle();
  while (!e.styles_current()) QCoreApplication::processEvents();
}

// Runs the parses and the event loop until every style is current. A shown
// editor's slices wait for a paint or a timer, so this is bounded by time
// (a loaded machine runs fewer passes a second), not by passes.
void settle_styles(CodeEditor& e, Parses& parses) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!e.styles_current() && std::chrono::steady_clock::now() < until) {
    parses.settle();
    QCoreApplication::processEvents();
    if (!e.styles_current()) QThread::msleep(1);
  }
}

void long_restyles_follow_edits(bool shown) {
  std::string text;
  while (text.size() < 200'000) text += "SELECT a, 'b' FROM t WHERE c = 1; -- d\n";
  Parses parses;
  CodeEditor e("sql");
  if (shown) e.show();
  open_parsed(e, parses, text, 300);
  send(e, S::SCI_INSERTTEXT, 10, "/*");
  e.style_to(text.size());
  parses.settle();
  e.style_to(static_cast<std::size_t>(e.length()));
  // Closing the comment far below turns every row above into a comment.
  send(e, S::SCI_INSERTTEXT, 150'000, "*/");
  e.style_to(100);
  parses.settle();
  EXPECT_EQ(style_at(e, 60), theme::editor_style("comment"));
  EXPECT_NE(style_at(e, 140'000), theme::editor_style("comment"));
  EXPECT_FALSE(e.styles_current());
  std::string pasted;
  while (pasted.size() < 50'000) pasted += "UPDATE t SET a = 2;\n";
  send(e, S::SCI_INSERTTEXT, 100'000, pasted.c_str());
  e.style_to(100);
  settle_styles(e, parses);
  e.style_to(static_cast<std::size_t>(e.length()));
  expect_fresh(e, "after a comment opened at the top");
}

// A parse whose result restyles a long script restyles the visible rows at
// once and the rest a slice per pass, also past an edit made meanwhile; in
// a shown editor a slice that changed styles waits for the paint it caused.
TEST(CodeEditor, LongRestylesFollowEditsMadeMeanwhile) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    long_restyles_follow_edits(shown);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// 120 KB of short statements with strings, quoted names and comments.
std::string mixed_script() {
  std::string text;
  for (int i = 0; text.size() < 120'000; ++i)
    text += i % 3 == 0 ? "SELECT a, 'b' FROM t WHERE c = 1; -- d\n"
                       : (i % 3 == 1 ? "UPDATE t SET a = \"q\"\n  WHERE b IN (1, 2);\n" : "/* x */ DELETE FROM u;\n");
  return text;
}

// While the whole parse is held back, edits in view re-parse the
// statements around it: after each, the visible rows are those of a full
// parse of the text, once the window's parse is delivered or, done but not
// yet delivered, at the next paint; an edit above the view leaves them not
// current; once the whole parse lands every byte is that of a full parse.
TEST(CodeEditor, VisibleRowsFollowEditsWhileTheWholeParseIsOut) {
  struct Step {
    const char* name;
    std::size_t line;  // from the first visible line
    const char* typed;
    std::size_t erased = 0;
    bool painted = false;  // the window's result is taken by a paint
  };
  const Step steps[] = {
      {"a word", 3, "x"},
      {"a string", 5, "'it''s'"},
      {"a comment line", 8, "-- SELECT 'not' FROM here\n", 0, true},
      {"opening a block comment", 10, "/* "},
      {"closing it", 14, " */", 0, true},
      {"a dollar quote", 16, "$$ a; 'b' $$"},
      {"erasing a line", 18, "", 30, true},
      {"opening a quote", 20, "'"},
      {"closing it", 20, "'", 0, true},
  };
  const std::string text = mixed_script();
  Parses parses;
  CodeEditor e("sql");
  open_parsed(e, parses, text, 500);
  QImage frame(e.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] { e.viewport()->render(&frame); };
  const auto first = static_cast<std::size_t>(e.SendScintilla(S::SCI_LINEFROMPOSITION, 60'000UL));
  e.SendScintilla(S::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(first));
  const auto rows = static_cast<std::size_t>(e.SendScintilla(S::SCI_LINESONSCREEN));
  ASSERT_GT(rows, 20u);
  for (const Step& step : steps) {
    const std::size_t at = e.line_start(first + step.line) + 4;
    if (step.erased > 0)
      e.SendScintilla(S::SCI_DELETERANGE, static_cast<unsigned long>(at), static_cast<long>(step.erased));
    if (*step.typed) send(e, S::SCI_INSERTTEXT, static_cast<unsigned long>(at), step.typed);
    // The rows a paint asks for; the window's parse comes back after.
    const std::size_t from = e.line_start(first), to = e.line_start(first + rows + 2);
    e.style_to(to);
    EXPECT_FALSE(e.shown_styles_current()) << step.name;
    if (step.painted) {
      ASSERT_EQ(parses.queued.size(), 2u) << step.name;
      paint();
      EXPECT_FALSE(e.shown_styles_current()) << step.name << ": painted while the parse runs";
      parses.queued[1].work();
      paint();
      EXPECT_TRUE(e.shown_styles_current()) << step.name << ": painted once it is done";
    }
    parses.settle_after_first();
    EXPECT_TRUE(e.shown_styles_current()) << step.name;
    EXPECT_FALSE(e.styles_current()) << step.name;
    const auto want = fresh("sql", e.text_utf8());
    const auto got = shown(e);
    for (std::size_t i = from; i < to; ++i) ASSERT_EQ(int(got[i]), int(want[i])) << step.name << ": byte " << i;
  }
  // A quote opened while the window parses, closed before its result lands:
  // the result is moved by the edit, and the next parse follows it.
  const std::size_t at = e.line_start(first + 22) + 4;
  send(e, S::SCI_INSERTTEXT, static_cast<unsigned long>(at), "'");
  e.style_to(e.line_start(first + rows + 2));
  ASSERT_EQ(parses.queued.size(), 2u);
  parses.queued[1].work();
  send(e, S::SCI_INSERTTEXT, static_cast<unsigned long>(at + 8), "'");
  e.style_to(e.line_start(first + rows + 2));
  parses.settle_after_first();
  EXPECT_TRUE(e.shown_styles_current());
  const auto want = fresh("sql", e.text_utf8());
  const auto got = shown(e);
  for (std::size_t i = e.line_start(first); i < e.line_start(first + rows + 2); ++i)
    ASSERT_EQ(int(got[i]), int(want[i])) << "a quote closed meanwhile: byte " << i;
  // An edit above the view reaches it only through the whole parse.
  send(e, S::SCI_INSERTTEXT, 10, "/*");
  e.style_to(e.line_start(first + rows + 2));
  EXPECT_FALSE(e.shown_styles_current());
  ASSERT_FALSE(parses.queued.empty());
  settle_styles(e, parses);
  EXPECT_TRUE(e.shown_styles_current());
  e.style_to(static_cast<std::size_t>(e.length()));
  expect_fresh(e, "after the whole parse");
}

// A long script's first whole parse held back: the statements around the
// view, found by the splitter, are parsed on their own and style the
// visible rows as a full parse would, also after typing there; the rest
// waits for the whole parse, which ends every byte equal to a full parse.
TEST(CodeEditor, VisibleRowsAreStyledBeforeTheFirstWholeParse) {
  const std::string text = mixed_script();
  Parses parses;
  CodeEditor e("sql");
  e.resize(500, 500);
  e.set_async_from(0);
  e.set_parse_executor(parses.executor());
  e.set_text_utf8(text);
  const auto first = static_cast<std::size_t>(e.SendScintilla(S::SCI_LINEFROMPOSITION, 60'000UL));
  e.SendScintilla(S::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(first));
  const auto rows = static_cast<std::size_t>(e.SendScintilla(S::SCI_LINESONSCREEN));
  // The rows a paint asks for.
  auto paint = [&] { e.style_to(e.line_start(first + rows + 2)); };
  auto expect_shown = [&](const char* where) {
    const std::size_t from = e.line_start(first), to = e.line_start(first + rows + 2);
    EXPECT_TRUE(e.shown_styles_current()) << where;
    EXPECT_FALSE(e.styles_current()) << where;
    const auto want = fresh("sql", e.text_utf8());
    const auto got = shown(e);
    for (std::size_t i = from; i < to; ++i) ASSERT_EQ(int(got[i]), int(want[i])) << where << ": byte " << i;
  };
  paint();
  EXPECT_FALSE(e.shown_styles_current());
  ASSERT_EQ(parses.queued.size(), 2u);
  parses.settle_after_first();
  expect_shown("opened");
  for (const char* typed : {"x", "'it''s' ", "-- c\n"}) {
    send(e, S::SCI_INSERTTEXT, static_cast<unsigned long>(e.line_start(first + 5) + 3), typed);
    paint();
    parses.settle_after_first();
    expect_shown(typed);
  }
  // Above the view nothing is styled yet.
  EXPECT_EQ(style_at(e, 0), theme::kPlainStyle);
  settle_styles(e, parses);
  e.style_to(static_cast<std::size_t>(e.length()));
  expect_fresh(e, "after the whole parse");
}

// The thread pool's way: typing into a longer script while parses run
// ends with the styles of a full parse; an editor closed with a parse out
// is not called back.
TEST(CodeEditor, BackgroundParsesOnThreadsFollowTheText) {
  std::string text;
  while (text.size() < 100'000) text += "SELECT a, 'b' FROM t WHERE c = 1; -- d\n";
  auto e = std::make_unique<CodeEditor>("sql");
  e->resize(500, 300);
  e->set_async_from(0);
  e->set_text_utf8(text);
  e->style_to(static_cast<std::size_t>(e->length()));
  for (const char* typed : {"/*", "x", "*/", "'", "'"}) {
    send(*e, S::SCI_INSERTTEXT, 500, typed);
    e->style_to(static_cast<std::size_t>(e->length()));
    QCoreApplication::processEvents();
  }
  for (int i = 0; i < 2000 && !e->styles_current(); ++i) {
    QThread::msleep(5);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(e->styles_current());
  e->style_to(static_cast<std::size_t>(e->length()));
  expect_fresh(*e, "typed");
  send(*e, S::SCI_INSERTTEXT, 0, "--");
  e->style_to(100);
  e.reset();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tavix::widgets
