// The SVG document: escaping, stored colours, the empty export, the
// elements of a small fixture, and well-formedness of every document
// written here, checked with xmllint.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "erd/model/svg_export.hpp"
#include "erd/png_export.hpp"
#include "erd_fixture.hpp"
#include "fake_designer.hpp"
#include "home_environment.hpp"
#include "theme/themes.hpp"

namespace {

using erd_test::col;
using erd_test::Laid;
namespace ex = tavix::erd::export_;

const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Runs a shell command and returns its output without trailing newlines, so an empty string means
// that it printed nothing and exited with 0. popen reads stdout only; callers add 2>&1 to see
// errors.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // rc is the raw wait status, not the exit code: on Linux a command that exits with 1 shows up as
  // [exit 256].
  if (rc != 0) out += " [exit " + std::to_string(rc) + "]";
  return out;
}

/// xmllint's verdict on a document: "" when it is well-formed, has one root
/// `svg` in the SVG namespace and no script element or on… attribute.
std::string lint(const std::string& doc) {
  // The process id keeps test processes that run side by side from sharing the file.
  auto path = std::filesystem::temp_directory_path() / ("erd-svg-" + std::to_string(::getpid()) + ".svg");
  // The temporary stream is closed at the end of this statement, so the document is on disk before
  // xmllint reads it.
  std::ofstream(path, std::ios::binary) << doc;
  std::string file = path.string();
  std::string problems;
  std::string wf = run("xmllint --noout --nonet '" + file + "' 2>&1");
  if (!wf.empty()) problems += "not well-formed: " + wf;
  // The expression is put in double quotes for the shell, so XPath strings inside it use single
  // quotes. Matching on local-name() finds elements whatever their namespace.
  auto xpath = [&](const char* expr) {
    return run("xmllint --nonet --xpath \"" + std::string(expr) + "\" '" + file + "' 2>&1");
  };
  if (xpath("local-name(/*)") != "svg") problems += " root is not svg";
  if (xpath("namespace-uri(/*)") != "http://www.w3.org/2000/svg") problems += " root not in the SVG namespace";
  // The count is compared as text. If the document can't be parsed, the error message differs from
  // 0 as well, so the problem is still reported.
  if (xpath("count(//*[local-name()='script'])") != "0") problems += " has a script element";
  if (xpath("count(//@*[starts-with(local-name(),'on')])") != "0") problems += " has an on... attribute";
  std::filesystem::remove(path);
  return problems;
}

TEST(Svg, Escaping) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  // Characters that XML 1.0 forbids, and bytes that are not UTF-8, each become U+FFFD, written EF
  // BF BD here. In the cut sequence C3 lacks its second byte and is replaced, while the bracket
  // after it is kept. The control-character literals are split because a hex escape would
  // otherwise swallow the following b or c, and the NUL is appended separately because a literal
  // would end there.
  const Case cases[] = {
      {"markup", "a&b<q>", "a&amp;b&lt;q&gt;"},
      {"double quote", "say \"hi\"", "say &quot;hi&quot;"},
      {"apostrophe kept", "o'neil", "o'neil"},
      {"tab, LF and CR kept", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"other C0 controls",
       std::string("a\x01"
                   "b\x1f"
                   "c") +
           '\0',
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xEF\xBF\xBD"},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a cut sequence", "\xC3(", "\xEF\xBF\xBD("},
      {"a stray byte", "x\xFFy", "x\xEF\xBF\xBDy"},
      {"well-formed UTF-8 kept", "caf\xC3\xA9 \xF0\x9F\x90\x98", "caf\xC3\xA9 \xF0\x9F\x90\x98"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ex::esc(c.in), c.out);
  }
}

TEST(Svg, StoredColours) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A full #rrggbb value is kept as written, including its case. Without the hash it is normalised
  // to upper case, five digits are padded on the left (#12345 gives #012345), and text that is no
  // colour falls back to #3B82F6.
  for (const auto& c : {Case{"#3b82f6", "#3b82f6"}, Case{"#F97316", "#F97316"}, Case{"ff0000", "#FF0000"},
                        Case{"red\" onload=\"x", "#3B82F6"}, Case{"#12345", "#012345"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ex::stored_color(c.in), c.out);
  }
  EXPECT_EQ(ex::color({0, 0, 0, 1}), "#000000");
  // The components are not RGB: with no saturation, a third value of 1 is white. The alpha of 0.3
  // does not reach the hex string.
  EXPECT_EQ(ex::color({0, 0, 1, 0.3f}), "#FFFFFF");
}

TEST(Svg, NothingIncluded) {
  Laid l;
  // The stored width of 80 is less than the note is drawn with, and the trailing newline leaves an
  // empty second line.
  l->saved.notes = {{"a\n", 10, 10, 80, "#F59E0B"}};
  // An empty set includes no table at all, whereas std::nullopt in the tests below exports what is
  // visible.
  std::string doc = ex::svg(*l.tab, std::set<std::size_t>{}, tavix::theme::Ui{}.palette, "Menlo");
  // Without tables the content area is 400 by 300; a margin of 48 on each side gives 496 by 396,
  // starting at -48.
  EXPECT_NE(doc.find(R"(width="496" height="396" viewBox="-48 -48 496 396")"), std::string::npos);
  EXPECT_EQ(doc.find("<g>"), std::string::npos);
  EXPECT_EQ(doc.find("<path"), std::string::npos);
  // The note, 120 wide, with its two pieces.
  EXPECT_NE(doc.find(R"(<rect x="10.0" y="10.0" width="120.0" height="56.0" rx="4")"), std::string::npos);
  EXPECT_NE(doc.find(R"(<tspan x="20.0" dy="0">a</tspan><tspan x="20.0" dy="18"></tspan>)"), std::string::npos);
  EXPECT_EQ(lint(doc), "");
}

/// A self reference, a composite key, a hidden table, a group, a two-line
/// note and designer statuses.
struct Fixture {
  Laid l;
  explicit Fixture(bool light) : l(catalog()) {
    // The group also names a table that the catalog doesn't have, which the export must tolerate.
    l->saved.groups = {{"people", "#F97316", {"users", "missing"}}};
    l->saved.notes = {{"first line\nsecond", 0, -200, 200, "#22C55E"}};
    // Names three of the four tables, so the one called hidden drops out. update_visible() has to
    // follow, as it applies the filter.
    l->filter_text = "users,lines,orders";
    l->update_visible();
    // The overlay is shared, so a copy is changed and then put in its place.
    auto ov = std::make_shared<tavix::erd::Overlay>(*l->overlay);
    ov->edges[{"users", "users_boss"}] = tavix::erd::St::Dropped;
    ov->columns[{"orders", "note"}] = tavix::erd::St::New;
    l->overlay = ov;
    if (light) palette = tavix::theme::THEMES[tavix::theme::kTavixLight].palette();
  }
  static tavix::erd::CatalogPtr catalog() {
    return erd_test::catalog(
        {{"users", {col("id", "int", "PRI"), col("boss_id", "int", "MUL", true)}},
         {"orders",
          {col("id", "int", "PRI"), col("user_id", "int", "MUL"),
           col("note", "varchar(255) character set utf8", "", true), col("code", "abcdefghijklmnopqrstuvwxyz")}},
         {"lines", {col("order_id", "int", "PRI"), col("line", "int", "PRI")}},
         {"hidden", {col("id", "int", "PRI")}}},
        {{"users_boss", "users", "boss_id", "users", "id"},
         {"orders_user", "orders", "user_id", "users", "id"},
         {"lines_order", "lines", "order_id", "orders", "id"},
         {"hidden_user", "hidden", "id", "users", "id"}});
  }
  // Used as it is for the default theme; the constructor replaces it for the light one.
  tavix::theme::Palette palette = tavix::theme::Ui{}.palette;
};

TEST(Svg, FixtureDocument) {
  for (bool light : {false, true}) {
    SCOPED_TRACE(light);
    Fixture f(light);
    // The quotes in the font name check that it is escaped inside the font-family attribute.
    std::string doc = ex::svg(*f.l.tab, std::nullopt, f.palette, "JetBrains \"Mono\"");
    EXPECT_EQ(lint(doc), "");
    const auto& p = f.palette;
    // Plain relationships and the header tint follow the theme.
    EXPECT_NE(doc.find("stroke=\"" + ex::color(light ? p.text_dim() : p.text_muted()) + "\" stroke-width=\"1.3\"/>"),
              std::string::npos);
    EXPECT_NE(doc.find(light ? "fill-opacity=\"0.13\"/><path" : "fill-opacity=\"0.2\"/>"), std::string::npos);
    // The hidden table and its relationship are left out.
    EXPECT_EQ(doc.find(">hidden<"), std::string::npos);
    // The self reference is dropped: danger, dashed.
    EXPECT_NE(doc.find("stroke=\"" + ex::color(p.danger()) + "\" stroke-width=\"1.3\" stroke-dasharray=\"5 4\"/>"),
              std::string::npos);
    // The new column is highlighted; the 26-character type is shown whole, the nullable one cut and marked.
    EXPECT_NE(doc.find("fill=\"" + ex::color(p.success()) + "\" fill-opacity=\"0.13\"/>"), std::string::npos);
    EXPECT_NE(doc.find(">abcdefghijklmnopqrstuvwxyz</text>"), std::string::npos);
    // 24 characters, the ellipsis and the nullable mark make 26, the length of the type that is
    // shown uncut above.
    EXPECT_NE(doc.find(">varchar(255) character s\xE2\x80\xA6?</text>"), std::string::npos);
    // Both key columns of the composite key are bold.
    auto bold = [&](const std::string& name) {
      // The closing < makes the whole text match, so a longer name that merely starts with this
      // one isn't found.
      return doc.find("font-weight=\"600\" fill=\"" + ex::color(p.text()) + "\">" + name + "<");
    };
    EXPECT_NE(bold("order_id"), std::string::npos);
    EXPECT_NE(bold("line"), std::string::npos);
    // The group, its label 9 above its box; the font family escaped.
    EXPECT_NE(doc.find("fill=\"#F97316\">people</text>"), std::string::npos);
    EXPECT_NE(doc.find("font-family=\"'JetBrains &quot;Mono&quot;', Menlo, Consolas, monospace\""), std::string::npos);
    // The note's two lines.
    EXPECT_NE(doc.find("dy=\"0\">first line</tspan><tspan x=\"10.0\" dy=\"18\">second</tspan>"), std::string::npos);
    EXPECT_NE(doc.find("<title>shop \xE2\x80\x94 ER diagram</title>"), std::string::npos);
  }
}

TEST(Svg, HostileNamesNotesAndColours) {
  auto cat = erd_test::catalog({{"a&b<q>\"'", {col("x\x01y", "int", "PRI"), col("\xEF\xBF\xBE", "te\xFFxt")}},
                                {"</text><script>alert(1)</script>", {col("id", "int", "PRI")}}},
                               {}, "s\"<>&\x02");
  Laid l(cat);
  // The group holds the table with markup in its name, so the name must still match unescaped; the
  // colour is no colour and takes the fallback.
  l->saved.groups = {{"g\" onload=\"x", "red\" onload=\"x", {"a&b<q>\"'"}}};
  l->saved.notes = {{"</text><script>alert(1)</script>\n\x07", 0, 0, 150, "#fff\" onclick=\"y"}};
  std::string doc = ex::svg(*l.tab, std::nullopt, tavix::theme::Ui{}.palette, "mono\"<");
  EXPECT_EQ(lint(doc), "");
  EXPECT_TRUE(tavix::erd::render_png(doc).ok()) << "librsvg loads it";
  // The group's label may still contain the word onload as text, so the search is for the form
  // with a raw quote. onclick occurs only in a colour, which is replaced, so it must not appear at
  // all.
  EXPECT_EQ(doc.find(" onload=\""), std::string::npos);
  EXPECT_EQ(doc.find("onclick"), std::string::npos);
  EXPECT_EQ(doc.find("<script"), std::string::npos);
  EXPECT_NE(doc.find("fill=\"#3B82F6\" fill-opacity=\"0.07\""), std::string::npos) << "the colour the canvas shows";
  EXPECT_NE(doc.find("a&amp;b&lt;q&gt;&quot;'"), std::string::npos);
}

TEST(Svg, ManyTablesStayWellFormed) {
  Laid l(erd_test::chain(500), {0, 0, 1440, 900});
  std::string doc = ex::svg(*l.tab, std::nullopt, tavix::theme::Ui{}.palette, "Menlo");
  EXPECT_EQ(lint(doc), "");
  std::size_t cards = 0;
  // Each card opens one plain <g>, so counting them counts the cards.
  for (std::size_t at = doc.find("<g>"); at != std::string::npos; at = doc.find("<g>", at + 1)) ++cards;
  EXPECT_EQ(cards, 500u);
}

TEST(Svg, Markers) {
  struct Case {
    ex::Marker kind;
    const char* glyph;
  };
  const Case cases[] = {
      {ex::Marker::ExactlyOne,
       R"(<line x1="17.0" y1="14.0" x2="17.0" y2="26.0" stroke="S" stroke-width="1.3"/><line x1="22.0" y1="14.0" x2="22.0" y2="26.0" stroke="S" stroke-width="1.3"/>)"},
      {ex::Marker::ZeroOrOne,
       R"(<line x1="17.0" y1="14.0" x2="17.0" y2="26.0" stroke="S" stroke-width="1.3"/><circle cx="25.5" cy="20.0" r="3.6" fill="F" stroke="S" stroke-width="1.3"/>)"},
      {ex::Marker::OneOrMany,
       R"(<path d="M10.0,13.5 L21.0,20.0 L10.0,26.5" fill="none" stroke="S" stroke-width="1.3"/><line x1="24.0" y1="14.0" x2="24.0" y2="26.0" stroke="S" stroke-width="1.3"/>)"},
      {ex::Marker::ZeroOrMany,
       R"(<path d="M10.0,13.5 L21.0,20.0 L10.0,26.5" fill="none" stroke="S" stroke-width="1.3"/><circle cx="27.0" cy="20.0" r="3.6" fill="F" stroke="S" stroke-width="1.3"/>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Starts with a character of its own to show that marker() appends to the string rather than
    // replacing it.
    std::string out = "<";
    ex::marker(out, c.kind, "S", "F", 10, 20, 1);
    EXPECT_EQ(out, std::string("<") + c.glyph);
  }
  std::string left;
  ex::marker(left, ex::Marker::ExactlyOne, "S", "F", 10, 20, -1);
  // Direction -1 mirrors the glyph about x = 10: the first bar, 7 away, moves from 17 to 3.
  EXPECT_NE(left.find(R"(x1="3.0")"), std::string::npos);
}

}  // namespace
