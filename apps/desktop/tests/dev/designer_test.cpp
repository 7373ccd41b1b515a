// The designer's developer hooks in a build that has them.

#include <gtest/gtest.h>

#include <map>

#include "dev/designer.hpp"
#include "dev_support.hpp"
#include "fixtures.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;
using app::EnvReader;
using app::dev::run_designer_hooks;
using workspace_test::dev_hooks_built;

// The lambda owns the map, so the reader may be kept after the call. A missing name gives nullopt
// while a name set to "" gives an empty string, a difference the hooks act on.
EnvReader env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

tavix_core::config::ConnectionConfig on_port(std::uint16_t port, bool safe_mode = false) {
  tavix_core::config::ConnectionConfig p;
  p.port = port;
  p.safe_mode = safe_mode;
  return p;
}

TEST(DesignerHooks, SectionAndSelection) {
  ASSERT_TRUE(dev_hooks_built());
  struct Case {
    const char* value;
    // How many indexes the design keeps. With two, "indexes" selects the second, at position 1;
    // with one there is no second and nothing is selected.
    std::size_t indexes;
    Section section;
    int column;  // position of the selected column, -1 none
    int index;   // position of the selected index, -1 none
    bool fk;
  } cases[] = {
      {"fks", 2, Section::ForeignKeys, -1, -1, true},  {"indexes", 2, Section::Indexes, -1, 1, false},
      {"indexes", 1, Section::Indexes, -1, -1, false}, {"options", 2, Section::Options, -1, -1, false},
      {"EMAIL", 2, Section::Columns, 1, -1, false},    {"nothing-like-it", 2, Section::Columns, -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto design = users();
    design.indexes.resize(c.indexes);
    auto d = designer_with(design);
    // An id that no column has. The hook must overwrite it even when its value matches nothing,
    // otherwise a stale selection would stay. "EMAIL" finds position 1 despite its capitals.
    d.selected_column = 424242;
    EXPECT_FALSE(run_designer_hooks(d, env({{"TAVIX_DEV_DESIGNER", c.value}})));
    EXPECT_EQ(d.section, c.section);
    if (c.section == Section::Columns) {
      EXPECT_EQ(d.selected_column, c.column < 0 ? std::nullopt : std::optional(d.draft.columns[c.column].id));
    }
    if (c.section == Section::Indexes) {
      EXPECT_EQ(d.selected_index, c.index < 0 ? std::nullopt : std::optional(d.draft.indexes[c.index].id));
    }
    if (c.fk) {
      EXPECT_EQ(d.selected_fk, d.draft.foreign_keys[0].id);
    }
  }
}

TEST(DesignerHooks, DemonstrationEdits) {
  auto design = users();
  design.columns.push_back(col("age"));
  auto d = designer_with(design);
  run_designer_hooks(d, env({{"TAVIX_DEV_DESIGNER_EDIT", "1"}}));
  std::vector<std::string> names;
  for (const auto& c : d.draft.columns) names.push_back(c.name);
  // From id, email, name, age: the second column is renamed, "nickname" goes in at position 2 and
  // the last column, "age", is removed.
  EXPECT_EQ(names, (std::vector<std::string>{"id", "contact_email", "nickname", "name"}));
  EXPECT_EQ(d.draft.columns[2].ty, ColumnType::named("VARCHAR", 64));
  // The rename reaches the index parts as well. An index left on the old name would point at a
  // column the draft no longer has.
  EXPECT_EQ(d.draft.indexes[1].parts[0].column, "contact_email");
  EXPECT_FALSE(d.statements.empty());

  // The fourth column before the insert became SMALLINT UNSIGNED (it is the
  // last and removed afterwards on a four-column table); with five it stays.
  design.columns.push_back(col("score"));
  auto five = designer_with(design);
  // An empty value turns the edits on too, since what counts is that the variable is set.
  run_designer_hooks(five, env({{"TAVIX_DEV_DESIGNER_EDIT", ""}}));
  ASSERT_EQ(five.draft.columns.size(), 5u);
  // Of id, email, name, age, score the last is removed. The insert at position 2 moves "age" from
  // position 3 to 4.
  EXPECT_EQ(five.draft.columns[4].name, "age");
  EXPECT_EQ(five.draft.columns[4].ty.name, "SMALLINT");
  EXPECT_TRUE(five.draft.columns[4].ty.is_unsigned);

  // One column: the new one goes to the end (and is the last one removed).
  TableDesign one = users();
  one.columns.resize(1);
  // The second index is built on the email column, so it has to go along with that column.
  one.indexes.resize(1);
  one.foreign_keys.clear();
  auto small = designer_with(one);
  run_designer_hooks(small, env({{"TAVIX_DEV_DESIGNER_EDIT", "1"}}));
  ASSERT_EQ(small.draft.columns.size(), 1u);
  EXPECT_EQ(small.draft.columns[0].name, "id");

  // No edits on a new table.
  auto fresh = designer_with(std::nullopt);
  const auto before = fresh.draft;
  run_designer_hooks(fresh, env({{"TAVIX_DEV_DESIGNER_EDIT", "1"}}));
  EXPECT_EQ(fresh.draft, before);
}

TEST(DesignerHooks, ApplyHookAndItsPortRule) {
  // Gives each case a pending change. Without the removed column and the refresh() there would be
  // no statements, and Idle would prove nothing.
  auto changed = [](tavix_core::config::ConnectionConfig profile) {
    auto d = designer_with(users(), std::move(profile));
    d.draft.remove_column(d.draft.columns[1].id);
    d.refresh();
    return d;
  };
  // Port 3306 shuts the hook: even "run" leaves the state Idle and returns no run.
  auto on_3306 = changed(on_port(3306));
  EXPECT_FALSE(run_designer_hooks(on_3306, env({{"TAVIX_DEV_DESIGNER_APPLY", "run"}})));
  EXPECT_EQ(on_3306.apply.kind, ApplyState::Kind::Idle);

  auto asks = changed(on_port(3307, true));
  EXPECT_FALSE(run_designer_hooks(asks, env({{"TAVIX_DEV_DESIGNER_APPLY", "1"}})));
  EXPECT_EQ(asks.apply.kind, ApplyState::Kind::Confirm) << "requested, not confirmed";

  // The same profile as above, but "run" also answers the question and returns the run for the
  // caller to start.
  auto confirmed = changed(on_port(3307, true));
  auto run = run_designer_hooks(confirmed, env({{"TAVIX_DEV_DESIGNER_APPLY", "run"}}));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->statements, confirmed.statements);

  auto gate = changed(on_port(3307));
  // An empty std::function throws when it is called, so the hooks must test the reader first. The
  // port alone would have let this profile through.
  EXPECT_FALSE(run_designer_hooks(gate, {})) << "no reader: the gate is shut";
  EXPECT_EQ(gate.apply.kind, ApplyState::Kind::Idle);
}

}  // namespace
}  // namespace tavix::designer
