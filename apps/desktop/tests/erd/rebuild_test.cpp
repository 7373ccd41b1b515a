// Rebuilding the model with staged designs from a fake designer, and the
// table filter.

#include <gtest/gtest.h>

#include "erd_fixture.hpp"
#include "fake_designer.hpp"

namespace {

using erd_test::Harness;
using erd_test::loaded;
using erd_test::shop;
using tavix::erd::Overlay;
using tavix::erd::St;
using tavix::erd::designer::Draft;
using tavix_core::ddl::ColumnDef;
using tavix_core::ddl::ForeignKeyDef;
using tavix_core::ddl::TableDesign;

using erd_test::FakeDesigner;

// Sets the name alone and leaves the remaining fields at their defaults; the assertions below look
// at column counts, not at types.
ColumnDef column(std::string name) {
  ColumnDef c;
  c.name = std::move(name);
  return c;
}

// Links an edited key to its server counterpart through `original`: the server's name for a key
// that already exists, nullopt for a key that is new or that belongs to the server design itself.
// The referenced column is fixed to "id" and both rules start as RESTRICT, so a test changes just
// the field it is about.
ForeignKeyDef fk(std::string name, std::string column, std::string ref, std::optional<std::string> original) {
  ForeignKeyDef k;
  k.name = std::move(name);
  k.original_name = std::move(original);
  k.columns = {std::move(column)};
  k.ref_table = std::move(ref);
  k.ref_columns = {"id"};
  k.on_update = "RESTRICT";
  k.on_delete = "RESTRICT";
  return k;
}

TableDesign design(std::string name, std::vector<std::string> cols, std::vector<ForeignKeyDef> fks = {}) {
  TableDesign d;
  d.name = std::move(name);
  for (auto& c : cols) d.columns.push_back(column(c));
  d.foreign_keys = std::move(fks);
  return d;
}

/// A tab in designer mode whose designer holds `drafts`.
std::unique_ptr<tavix::erd::ErdTab> with_drafts(Harness& h, std::map<std::string, Draft> drafts) {
  // The factory copies `drafts`, because it runs after this parameter is the only other holder,
  // and every call hands out a FakeDesigner with its own map.
  h.make_designer = [drafts] {
    auto d = std::make_unique<FakeDesigner>();
    d->map = drafts;
    return d;
  };
  // The catalog is installed before the toggle, so the rebuild has shop tables to merge the drafts
  // into.
  auto tab = loaded(h, shop());
  tab->toggle_designer();
  return tab;
}

// Matches on the key name alone and returns the first hit, or nullptr. The pointer reaches into
// `model->edges`, so look it up again after anything that rebuilds the model.
const tavix_core::erd::ErdEdge* edge(const tavix::erd::ErdTab& tab, const std::string& name) {
  for (const auto& e : tab.model->edges)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(Rebuild, DraftsReplaceTablesAndNewOnesFollow) {
  Harness h;
  std::map<std::string, Draft> drafts;
  // A Draft pairs the edited design with the design on the server. Here the edit adds `note` and
  // leaves the key alone.
  drafts["orders"] =
      Draft{design("orders", {"id", "user_id", "note"}, {fk("orders_user", "user_id", "users", "orders_user")}),
            design("orders", {"id", "user_id"}, {fk("orders_user", "user_id", "users", std::nullopt)})};
  // Having no server design is what makes a draft a new table.
  drafts["tmp"] = Draft{design("tmp", {"id"}), std::nullopt};
  auto tab = with_drafts(h, drafts);
  // Three shop tables plus tmp give four. The edited orders keeps its catalog index 1, while tmp
  // is appended at index 3.
  ASSERT_EQ(tab->model->tables.size(), 4u);
  EXPECT_EQ(tab->model->tables[1].name, "orders");
  EXPECT_EQ(tab->model->tables[1].columns.size(), 3u);
  EXPECT_EQ(tab->model->tables[3].name, "tmp");
  EXPECT_EQ(tab->overlay->table("tmp"), St::New);
  // The unchanged foreign key carries no status; the one into orders from the catalog stays.
  EXPECT_EQ(tab->overlay->edge("orders", "orders_user"), St::None);
  EXPECT_TRUE(edge(*tab, "orders_user"));
  EXPECT_TRUE(edge(*tab, "items_order"));
  // Leaving designer mode goes back to the plain catalog: tmp disappears and no edge status is
  // left behind.
  tab->toggle_designer();
  EXPECT_EQ(tab->model->tables.size(), 3u);
  EXPECT_TRUE(tab->overlay->edges.empty());
}

TEST(Rebuild, RenamedParentKeepsItsRelationships) {
  Harness h;
  std::map<std::string, Draft> drafts;
  // The map key stays the server name "users" although the edited design is called "people"; that
  // key ties the rename to the catalog table.
  drafts["users"] = Draft{design("people", {"id", "email"}), design("users", {"id", "email"})};
  auto tab = with_drafts(h, drafts);
  EXPECT_TRUE(tab->model->table("people"));
  // The catalog's key in orders still refers to "users", so the edge survives only if that old
  // name resolves to the renamed table. `to` is an index into `model->tables`.
  const auto* e = edge(*tab, "orders_user");
  ASSERT_TRUE(e);
  EXPECT_EQ(tab->model->tables[e->to].name, "people");
}

TEST(Rebuild, ChangedNewAndDroppedForeignKeys) {
  Harness h;
  auto server = design(
      "orders", {"id", "user_id"},
      {fk("orders_user", "user_id", "users", std::nullopt), fk("orders_user2", "user_id", "users", std::nullopt)});
  // The original name equals the server key's name, so the two are compared field by field;
  // RESTRICT against cascade is a real difference.
  auto changed = fk("orders_user", "user_id", "users", "orders_user");
  changed.on_delete = "cascade";
  auto same_rule_other_case = fk("orders_user2", "user_id", "users", "orders_user2");
  // Rules compare without regard to case: "restrict" equals RESTRICT, and the key keeps status
  // None.
  same_rule_other_case.on_delete = "restrict";
  std::map<std::string, Draft> drafts;
  drafts["orders"] = Draft{design("orders", {"id", "user_id"}, {changed, same_rule_other_case}), server};
  auto tab = with_drafts(h, drafts);
  EXPECT_EQ(tab->overlay->edge("orders", "orders_user"), St::Changed);
  EXPECT_EQ(tab->overlay->edge("orders", "orders_user2"), St::None);

  Harness h2;
  std::map<std::string, Draft> d2;
  // fk_new carries no original name, so it is not taken for a rename of orders_user. The result is
  // one New and one Dropped edge, not one Changed edge.
  d2["orders"] = Draft{design("orders", {"id", "user_id"}, {fk("fk_new", "user_id", "users", std::nullopt)}),
                       design("orders", {"id", "user_id"}, {fk("orders_user", "user_id", "users", std::nullopt)})};
  auto tab2 = with_drafts(h2, d2);
  EXPECT_EQ(tab2->overlay->edge("orders", "fk_new"), St::New);
  // The removed key is still drawn, as dropped.
  EXPECT_EQ(tab2->overlay->edge("orders", "orders_user"), St::Dropped);
  EXPECT_TRUE(edge(*tab2, "orders_user"));
}

TEST(Filter, KeepsStagedNewTablesAndFocusNarrowsThem) {
  Harness h;
  std::map<std::string, Draft> drafts;
  drafts["tmp"] = Draft{design("tmp", {"id"}), std::nullopt};
  auto tab = with_drafts(h, drafts);
  // Surrounding blanks are trimmed and `*` is a wildcard, so orders and order_items match and
  // users does not. tmp does not match either, but stays visible as a staged new table.
  tab->filter_text = "  ord*  ";
  tab->update_visible();
  // users, orders, order_items, tmp
  EXPECT_EQ(*tab->visible, (std::vector<bool>{false, true, true, true}));
  // Focus is combined with the filter: orders is linked to users and matches "ord*", users itself
  // fails the filter, order_items is two links away, and tmp has no link.
  tab->focus = "users";
  tab->update_visible();
  EXPECT_EQ(*tab->visible, (std::vector<bool>{false, true, false, false}));
  // A focus that names no table is ignored, which brings back the plain filter result.
  tab->focus = "nowhere";
  tab->update_visible();
  EXPECT_EQ(*tab->visible, (std::vector<bool>{false, true, true, true}));
}

TEST(Rebuild, StaleSelectedEdgeIsCleared) {
  Harness h;
  auto tab = loaded(h, shop());
  // shop has two edges, so index 1 is valid and a rebuild from the same catalog must keep it.
  tab->selected_edge = 1;
  tab->rebuild();
  EXPECT_EQ(tab->selected_edge, 1u);
  tab->load(true);
  // The new catalog has one table and no foreign keys, so index 1 would point past the end of the
  // edges.
  h.pending.back()(erd_test::catalog({{"users", {erd_test::col("id", "int", "PRI")}}}));
  EXPECT_FALSE(tab->selected_edge);
}

}  // namespace
