/*
 * Checks how a draft of a table is matched against the table as loaded, and how column renames are
 * put in a workable order. renames() pairs the columns through their original names and yields a
 * map from old to new name. same_index() and same_fk() read the original's columns through such a
 * map before they compare them with the draft, so a renamed column alone does not make a key look
 * changed. rename_order() is separate: it takes the wanted renames and the names in use, and
 * returns the steps to run one after the other.
 */
#include <gtest/gtest.h>

#include "tavix/ddl/common.hpp"

namespace tavix_core::ddl {
namespace {

using T = ColumnType;
using common::Rename;
using common::rename_order;

ColumnDef loaded(std::string name) {
  // The name is copied here because the next line still needs it; moving it already would leave
  // nothing reliable for original_name.
  ColumnDef c = ColumnDef::create(name, T::named("INT"));
  c.original_name = std::move(name);
  return c;
}

TEST(ChangeMatching, Renames) {
  const std::vector<ColumnDef> original{loaded("a"), loaded("b"), loaded("c")};
  // Four kinds of draft column: unchanged, renamed, one the server no longer has, and a new one
  // without an original name. Only the first two can appear in the map.
  std::vector<ColumnDef> draft{loaded("a"), loaded("b"), loaded("gone"), ColumnDef::create("new", T::named("INT"))};
  draft[1].name = "b2";
  draft[2].name = "kept";  // its original name is no longer on the server
  const common::RenameMap map = common::renames(original, draft);
  // An unchanged column is in the map too, mapped to itself. The original c has no counterpart in
  // the draft and is therefore missing.
  EXPECT_EQ(map, (common::RenameMap{{"a", "a"}, {"b", "b2"}}));

  // A later draft column with the same original name wins.
  draft.push_back(loaded("a"));
  draft.back().name = "a_again";
  EXPECT_EQ(common::renames(original, draft).at("a"), "a_again");
  EXPECT_TRUE(common::renames({}, draft).empty());
}

TEST(ChangeMatching, SameIndex) {
  const common::RenameMap map{{"a", "b"}, {"c", "c"}};
  const IndexDef original = IndexDef::create("ix", IndexKind::Index, {"a", "c"});
  // Returns a changed copy, so the original stays the same for all cases.
  const auto draft = [&](auto&& change) {
    IndexDef ix = original;
    change(ix);
    return ix;
  };
  struct Case {
    const char* what;
    IndexDef draft;
    bool same;
  };
  // Read through the map, the original (a, c) becomes (b, c). A draft that still says a is
  // therefore different, and the other cases first set the part to b so that only the field they
  // name can decide.
  const Case cases[] = {
      {"part follows the rename", draft([](IndexDef& ix) { ix.parts[0].column = "b"; }), true},
      {"part still names the old column", draft([](IndexDef&) {}), false},
      {"name, comment, visibility and prefix are not compared", draft([](IndexDef& ix) {
         ix.parts[0].column = "b";
         ix.name = "other";
         ix.comment = "x";
         ix.visible = false;
         ix.parts[1].prefix = 10;
       }),
       true},
      {"method ignores ASCII case", draft([](IndexDef& ix) {
         ix.parts[0].column = "b";
         ix.method = "";
       }),
       true},
      {"kind", draft([](IndexDef& ix) {
         ix.parts[0].column = "b";
         ix.kind = IndexKind::Unique;
       }),
       false},
      {"order", draft([](IndexDef& ix) {
         ix.parts[0].column = "b";
         ix.parts[1].descending = true;
       }),
       false},
      {"one part less", draft([](IndexDef& ix) {
         ix.parts[0].column = "b";
         ix.parts.pop_back();
       }),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(common::same_index(original, c.draft, map), c.same) << c.what;

  IndexDef fn_a = IndexDef::create("f", IndexKind::Index, {});
  // Blanks around an expression do not count; its text does. The part has no column, so an empty
  // map is enough.
  fn_a.parts.push_back(IndexPart{"", " lower(x) ", std::nullopt, false});
  IndexDef fn_b = fn_a;
  fn_b.parts[0].expression = "lower(x)";
  EXPECT_TRUE(common::same_index(fn_a, fn_b, {}));
  fn_b.parts[0].expression = "upper(x)";
  EXPECT_FALSE(common::same_index(fn_a, fn_b, {}));
  IndexDef btree = IndexDef::create("m", IndexKind::Index, {});
  btree.method = "btree";
  IndexDef upper = btree;
  upper.method = "BTREE";
  EXPECT_TRUE(common::same_index(btree, upper, {}));
}

TEST(ChangeMatching, SameFk) {
  const common::RenameMap map{{"a", "b"}};
  ForeignKeyDef original = ForeignKeyDef::create("fk", {"a"}, "Users", {"id"});
  // An empty rule is read as NO ACTION, which is why the first case below finds it equal to
  // "no_action".
  original.on_delete = "";
  original.on_update = "RESTRICT";
  const auto draft = [&](auto&& change) {
    ForeignKeyDef fk = original;
    // The draft starts out with the renamed column, so a case that changes nothing else would
    // match.
    fk.columns = {"b"};
    change(fk);
    return fk;
  };
  struct Case {
    const char* what;
    ForeignKeyDef draft;
    bool same_pg, same_mssql;
  };
  // The last argument of same_fk chooses the expected column. With true, RESTRICT and NO ACTION
  // count as one rule, since SQL Server has no RESTRICT; with false they differ, because
  // PostgreSQL knows both.
  const Case cases[] = {
      {"renamed column, empty rule against no_action, RESTRICT kept",
       draft([](ForeignKeyDef& fk) { fk.on_delete = "no_action"; }), true, true},
      {"RESTRICT against NO ACTION only equal on SQL Server",
       draft([](ForeignKeyDef& fk) { fk.on_update = "NO ACTION"; }), false, true},
      {"referenced table ignores ASCII case, schema is not compared", draft([](ForeignKeyDef& fk) {
         fk.ref_table = "users";
         fk.ref_schema = "elsewhere";
       }),
       true, true},
      {"referenced columns compare exactly", draft([](ForeignKeyDef& fk) { fk.ref_columns = {"ID"}; }), false, false},
      {"column still the old name", draft([](ForeignKeyDef& fk) { fk.columns = {"a"}; }), false, false},
      {"name", draft([](ForeignKeyDef& fk) { fk.name = "FK"; }), false, false},
      {"delete rule", draft([](ForeignKeyDef& fk) { fk.on_delete = "cascade"; }), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::same_fk(original, c.draft, map, false), c.same_pg) << c.what;
    EXPECT_EQ(common::same_fk(original, c.draft, map, true), c.same_mssql) << c.what;
  }
}

// Renames come out so that no new name is still held: chains in order,
// cycles through a free temporary name.
TEST(RenameOrder, NoTargetStillInUse) {
  using R = std::vector<Rename>;
  struct Row {
    const char* what;
    R renames;
    // All column names in use before the first step; a temporary name must avoid these as well.
    std::vector<std::string> names;
    bool fold_case;
    R expected;
  };
  // In the swap, a moves to a_tmp, which frees a for b, and then a_tmp takes b. If a_tmp is
  // already a column, a_tmp2 is used. With fold_case, B is held by b and has to wait, but a to A
  // needs no detour, because the only holder of that name is the column itself. A target held by a
  // column that is not renamed can never become free, so that rename comes out as it is, after the
  // ones that can be ordered.
  const Row rows[] = {
      {"free target", {{"a", "x"}}, {"a", "b"}, false, {{"a", "x"}}},
      {"chain: b to c waits for c to d", {{"b", "c"}, {"c", "d"}}, {"b", "c"}, false, {{"c", "d"}, {"b", "c"}}},
      {"swap", {{"a", "b"}, {"b", "a"}}, {"a", "b"}, false, {{"a", "a_tmp"}, {"b", "a"}, {"a_tmp", "b"}}},
      {"temporary name taken",
       {{"a", "b"}, {"b", "a"}},
       {"a", "b", "a_tmp"},
       false,
       {{"a", "a_tmp2"}, {"b", "a"}, {"a_tmp2", "b"}}},
      {"three in a cycle",
       {{"a", "b"}, {"b", "c"}, {"c", "a"}},
       {"a", "b", "c"},
       false,
       {{"a", "a_tmp"}, {"c", "a"}, {"b", "c"}, {"a_tmp", "b"}}},
      {"case change alone on a case-blind engine", {{"a", "A"}}, {"a"}, true, {{"a", "A"}}},
      {"case-blind target held", {{"a", "B"}, {"b", "c"}}, {"a", "b"}, true, {{"b", "c"}, {"a", "B"}}},
      // A column renamed to the name another column keeps (a draft mid-typing).
      {"target held by a column that stays", {{"c", "b"}}, {"a", "b", "c"}, false, {{"c", "b"}}},
      {"held target beside a swap",
       {{"c", "b"}, {"a", "d"}, {"d", "a"}},
       {"a", "b", "c", "d"},
       false,
       {{"a", "a_tmp"}, {"d", "a"}, {"a_tmp", "d"}, {"c", "b"}}},
  };
  for (const auto& r : rows) EXPECT_EQ(rename_order(r.renames, r.names, r.fold_case), r.expected) << r.what;
}

}  // namespace
}  // namespace tavix_core::ddl
