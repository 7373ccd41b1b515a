// The DBML text read back by the DBML project's own parser under Node.js.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tavix/json/parse.hpp"
#include "tavix/text/ascii.hpp"
#include "test_support.hpp"
#include "text_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tavix_core;
using erd_fixture::column;

// A non-empty TAVIX_DBML_MODULES wins; unset or empty falls back to the folder under the source
// tree.
fs::path dbml_modules() {
  if (const char* m = std::getenv("TAVIX_DBML_MODULES"); m && *m) return m;
  return tavix_test::source_dir() / "build/node/node_modules";
}

// Goes by the exit status alone. Both output streams are discarded so that a missing node leaves
// no noise in the test log.
bool have_node() { return std::system("node --version >/dev/null 2>&1") == 0; }

// Collects what the command writes to standard output until fread returns 0. The exit status is
// not reported, so a caller has to judge the outcome from the text; a pipe that can't be opened
// gives an empty string.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// A macro rather than a function, because FAIL and GTEST_SKIP return from the function they stand
// in, and it is the test body that has to stop. In CI a missing parser is a failure, so the check
// can't drop out unnoticed; elsewhere the test is skipped. The do/while makes it a single
// statement.
#define REQUIRE_DBML_PARSER()                                                                        \
  do {                                                                                               \
    std::string missing_;                                                                            \
    if (!have_node())                                                                                \
      missing_ = "node is not installed";                                                            \
    else if (!fs::exists(dbml_modules() / "@dbml/core/package.json"))                                \
      missing_ = "@dbml/core is not installed under " + dbml_modules().string() + " (scripts/deps)"; \
    if (!missing_.empty()) {                                                                         \
      if (tavix_test::in_ci()) FAIL() << missing_;                                                   \
      GTEST_SKIP() << missing_;                                                                      \
    }                                                                                                \
  } while (0)

// Maps a referential rule to the form compared with the parser summary. An empty rule, RESTRICT
// and NO ACTION count as the same and give an empty string; others are lowered, so "SET DEFAULT"
// becomes "set default".
std::string rule_of(const std::string& rule) {
  if (rule.empty() || chars::iequals(rule, "restrict") || chars::iequals(rule, "no action")) return "";
  return chars::lowered(rule);
}

// Parses the model's DBML under node and compares tables, columns and references with the model.
void check_round_trip(const erd::ErdModel& m) {
  // Has to outlive the run below, because node reads the model file from this folder.
  tavix_test::TempDir dir;
  const fs::path file = dir.path() / "model.dbml";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // node opens the file. Binary mode keeps the line ends as to_dbml wrote them.
  std::ofstream(file, std::ios::binary) << m.to_dbml();
  const fs::path script = tavix_test::source_dir() / "libs/tavix-core/tests/erd/dbml_summary.js";
  // Standard error is merged into the output so that a parser error shows up in the assertion
  // message below. The single quotes keep paths with spaces in one piece.
  const std::string out =
      run("NODE_PATH='" + dbml_modules().string() + "' node '" + script.string() + "' '" + file.string() + "' 2>&1");
  auto parsed = json::parse(out);
  ASSERT_TRUE(parsed.ok()) << "the DBML parser refused the text:\n" << out << "\n" << m.to_dbml();
  const auto& tables = parsed->as_object().find("tables")->as_array();
  // The sizes are asserted, not just expected, because the loops below use one index for both
  // lists. This also means that tables, fields and references must come back in model order.
  ASSERT_EQ(tables.size(), m.tables.size()) << out;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& t = tables[i].as_object();
    const auto& model = m.tables[i];
    EXPECT_EQ(t.find("name")->as_string(), model.name);
    const auto& fields = t.find("fields")->as_array();
    ASSERT_EQ(fields.size(), model.columns.size()) << model.name;
    // Counted before the fields are compared, since the pk flag of a single field is meaningful
    // only when exactly one column carries it.
    std::size_t pks = 0;
    for (const auto& c : model.columns) pks += c.pk;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const auto& f = fields[k].as_object();
      const auto& c = model.columns[k];
      const std::string where = model.name + "." + c.name;
      EXPECT_EQ(f.find("name")->as_string(), c.name) << where;
      std::string type = c.type_text;  // double quotes in a type are written as single ones
      std::replace(type.begin(), type.end(), '"', '\'');
      EXPECT_EQ(f.find("type")->as_string(), type) << where;
      if (pks == 1) {  // several pk columns form a composite key instead
        EXPECT_EQ(f.find("pk")->as_bool(), c.pk) << where;
      }
      // A pk column is expected without the unique and not_null flags, even where the model sets
      // them, since a primary key implies both.
      EXPECT_EQ(f.find("unique")->as_bool(), c.unique && !c.pk) << where;
      EXPECT_EQ(f.find("not_null")->as_bool(), !c.nullable && !c.pk) << where;
      EXPECT_EQ(f.find("increment")->as_bool(), c.auto_increment) << where;
    }
  }
  const auto& refs = parsed->as_object().find("refs")->as_array();
  ASSERT_EQ(refs.size(), m.edges.size()) << out;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const auto& r = refs[i].as_object();
    const auto& e = m.edges[i];
    EXPECT_EQ(r.find("name")->as_string(), e.name);
    EXPECT_EQ(r.find("on_delete")->as_string(), rule_of(e.on_delete)) << e.name;
    EXPECT_EQ(r.find("on_update")->as_string(), rule_of(e.on_update)) << e.name;
    const auto& ends = r.find("endpoints")->as_array();
    ASSERT_EQ(ends.size(), 2u);
    // Pairs a table index with a pointer to its column list, the referencing side first, to match
    // the order of the endpoints. The pointers lead into the edge, which stays in place during the
    // loop.
    const std::pair<std::size_t, const std::vector<std::string>*> sides[] = {{e.from, &e.from_columns},
                                                                             {e.to, &e.to_columns}};
    for (std::size_t s = 0; s < 2; ++s) {
      const auto& end = ends[s].as_object();
      EXPECT_EQ(end.find("table")->as_string(), m.tables[sides[s].first].name) << e.name;
      std::vector<std::string> names;
      for (const auto& n : end.find("fields")->as_array()) names.push_back(n.as_string());
      EXPECT_EQ(names, *sides[s].second) << e.name;
    }
    // The referencing end is "*" unless the key is one-to-one; the referenced end is "1" in both
    // cases.
    EXPECT_EQ(ends[0].as_object().find("relation")->as_string(), e.one_to_one ? "1" : "*") << e.name;
    EXPECT_EQ(ends[1].as_object().find("relation")->as_string(), "1") << e.name;
  }
}

TEST(ErdDbmlParser, ReadsTheFixture) {
  REQUIRE_DBML_PARSER();
  check_round_trip(erd_fixture::shop());
}

TEST(ErdDbmlParser, ReadsHostileNames) {
  REQUIRE_DBML_PARSER();
  // Names and types that could be taken for DBML syntax or break its quoting: trailing
  // backslashes, quotes, line breaks, tabs, blanks, non-ASCII text, and words such as Ref and
  // Table.
  std::vector<erd::ErdTable> t(4);
  t[0] = {"x\\", {column("id", "int", false, true), column("a\\\"b", "enum('a\\\\b','c\"d')", true)}};
  t[1] = {"Ref: t.a > x.b {}", {column("new\nline", "varchar(10)", false), column("订单 id", "int unsigned", true)}};
  t[2] = {"Table",
          {column("Ref", "int", false, true), column("\\n", "a\\b", true, false, true), column("tags", "int[]", true),
           column("k", "x-y:z{}", true)}};
  t[3] = {" lead\ttab ", {column("  ", "int", false), column("#x", "text", true)}};
  // The three references cover a name with quotes and backslashes, a table that refers to itself,
  // and an unnamed key over two columns.
  const auto m = erd::ErdModel::build("s", std::move(t),
                                      {{"c\\\"\\", "Ref: t.a > x.b {}", {"订单 id"}, "x\\", {"id"}, "Cascade", ""},
                                       {"Ref", "Table", {"\\n"}, "Table", {"Ref"}, "", "SET DEFAULT"},
                                       {"", " lead\ttab ", {"  ", "#x"}, "x\\", {"id", "a\\\"b"}, "", ""}});
  // check_round_trip compares the text with the model, so a reference dropped while building would
  // go unnoticed there; this count catches it.
  ASSERT_EQ(m.edges.size(), 3u);
  check_round_trip(m);
}

}  // namespace
