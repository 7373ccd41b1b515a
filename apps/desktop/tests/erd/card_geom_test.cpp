// Card geometry with a measurer of 7 units per byte.

#include <gtest/gtest.h>

#include "erd/model/card_geom.hpp"
#include "erd_fixture.hpp"

namespace {

using tavix::erd::CardGeom;
using tavix::erd::CardInputs;
using tavix::erd::Overlay;
using tavix::erd::St;
using tavix::erd::TableStat;
using tavix_core::erd::ErdColumn;
using tavix_core::erd::ErdTable;

// The kind is ignored here, so widths depend on byte count alone: a UTF-8 ellipsis counts as 3
// bytes, or 21 units.
float w7(const std::string& text, std::uint8_t) { return 7.0f * static_cast<float>(text.size()); }

/// `keys` key columns named k0.., then `plain` plain ones named c0...
ErdTable table(std::size_t keys, std::size_t plain, std::string name = "t") {
  ErdTable t{std::move(name), {}};
  // The values are positional, and the last `true` is what marks a key column. If the order of
  // ErdColumn's flags changes, this still compiles but builds other columns.
  for (std::size_t i = 0; i < keys; ++i)
    t.columns.push_back({"k" + std::to_string(i), "int", false, false, false, false, true});
  for (std::size_t i = 0; i < plain; ++i) t.columns.push_back({"c" + std::to_string(i), "int"});
  return t;
}

// With no stats, overlay or stored colours, neither a badge nor a status adds width. CardInputs
// gets the addresses of locals and of the by-value `expanded`, which is enough because the card is
// computed before they go away.
CardGeom geom(const ErdTable& t, std::uint8_t detail, bool designer = false, std::set<std::string> expanded = {}) {
  std::map<std::string, TableStat> stats;
  Overlay ov;
  std::map<std::string, std::string> colors;
  CardInputs in{detail, designer, &expanded, &stats, &ov, &colors};
  return tavix::erd::card_geom(t, in, w7);
}

TEST(CardGeom, RowsCutAndCounts) {
  struct Case {
    const char* name;
    std::size_t keys, plain;
    std::uint8_t detail;
    bool designer;
    bool expanded;
    std::size_t rows, hidden;
    bool overflow, add_row;
  };
  // `hidden` counts two different things. Uncut, it is the columns that detail 1 doesn't list (16
  // keys and 3 plain give 3); cut, it is only the listed ones past the twelfth (17 keys give 5,
  // leaving out the 3 plain). `overflow` tells the two apart. The cut starts at 17 rows but goes
  // down to 12.
  const Case cases[] = {
      {"16 keys shown whole, others counted", 16, 3, 1, false, false, 16, 3, false, false},
      {"17 keys cut to 12", 17, 3, 1, false, false, 12, 5, true, false},
      {"40 columns cut", 0, 40, 0, false, false, 12, 28, true, false},
      {"40 columns in designer mode", 0, 40, 0, true, false, 40, 0, false, true},
      {"expanded is never cut", 0, 40, 0, false, true, 40, 0, false, false},
      {"names lists nothing", 2, 5, 2, false, false, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ErdTable t = table(c.keys, c.plain);
    // Expansion is looked up by table name, and "t" is the default name that table() gives.
    CardGeom g = geom(t, c.detail, c.designer, c.expanded ? std::set<std::string>{"t"} : std::set<std::string>{});
    EXPECT_EQ(g.rows.size(), c.rows);
    EXPECT_EQ(g.hidden, c.hidden);
    EXPECT_EQ(g.overflow, c.overflow);
    EXPECT_EQ(g.add_row, c.add_row);
    // The line for hidden columns and the add row each take the height of one more row. For 16
    // keys with 3 hidden that is 17 rows: 34 + 22 * 17 + 6 = 414.
    std::size_t extra = (g.hidden > 0) + g.add_row;
    // The 6 units of bottom padding come only with at least one row; a card without rows is just
    // its 34-unit header.
    EXPECT_FLOAT_EQ(g.height, c.rows + extra == 0 ? 34.0f : 34.0f + 22.0f * static_cast<float>(c.rows + extra) + 6);
  }
}

TEST(CardGeom, NamesDetailHeightsAndWidthClamps) {
  EXPECT_FLOAT_EQ(geom(table(1, 1), 2).height, 34);
  // Designer mode keeps the add row even where no columns are listed: 34 + 22 + 6 = 62.
  EXPECT_FLOAT_EQ(geom(table(1, 1), 2, true).height, 62);
  EXPECT_FLOAT_EQ(geom(table(0, 1, "a"), 0).width, 170);
  // The header would need 7 * 80 + 30 = 590, so the upper clamp of 380 decides; the one-letter
  // table above falls to the lower clamp of 170.
  EXPECT_FLOAT_EQ(geom(table(0, 1, std::string(80, 'n')), 0).width, 380);
  // Header need 7 * 25 + 30 = 205, no badge: rounded up to itself.
  EXPECT_FLOAT_EQ(geom(table(0, 0, std::string(25, 'n')), 2).width, 205);
}

TEST(CardGeom, TypesCutAt26AndTypeX) {
  // 26 bytes is the longest type kept whole. One more and the label becomes 24 bytes and an
  // ellipsis; both forms are lowercased.
  std::string t26(26, 'X'), t27(27, 'X');
  EXPECT_EQ(tavix::erd::type_label(t26), std::string(26, 'x'));
  EXPECT_EQ(tavix::erd::type_label(t27), std::string(24, 'x') + "\xE2\x80\xA6");
  // Measured as cut: 24 bytes + the 3-byte ellipsis at 7 each.
  ErdTable t{"t", {{"id", t27, false, true}}};
  CardGeom g = geom(t, 0);
  float type_w = 7.0f * 27;
  float name_w = 7.0f * 2;
  // 14 + 32 + 20 + 189 + 10 = 265, which lies between the clamps, so the row's need shows
  // unchanged in the width.
  EXPECT_FLOAT_EQ(g.width, std::ceil(name_w + 32 + 20 + type_w + 10));
  // The type is aligned right unless that would run into the name, whose share is capped at 45% of
  // the card. Here the right-aligned 265 - 10 - 189 = 66 beats 14 + 44 = 58.
  EXPECT_FLOAT_EQ(g.type_x, std::max(g.width - 10 - type_w, std::min(name_w, 0.45f * g.width) + 44));
  // A nullable column's type needs 8 more for its "?".
  ErdTable n{"t", {{"id", t27, true, true}}};
  EXPECT_FLOAT_EQ(geom(n, 0).width, g.width + 8);
}

TEST(CardGeom, BadgesAndStatusWidths) {
  ErdTable t = table(0, 1, "orders");
  std::map<std::string, TableStat> stats{{"orders", {12345, false}}, {"v", {0, true}}};
  Overlay ov;
  std::set<std::string> none;
  std::map<std::string, std::string> colors;
  CardInputs in{0, false, &none, &stats, &ov, &colors};
  CardGeom g = tavix::erd::card_geom(t, in, w7);
  EXPECT_EQ(g.badge, "~12.3K");
  EXPECT_FALSE(g.is_view);
  CardGeom v = tavix::erd::card_geom(table(0, 1, "v"), in, w7);
  EXPECT_EQ(v.badge, "view");
  EXPECT_TRUE(v.is_view);
  // A table without a stats entry gets no badge, rather than a count of zero.
  EXPECT_TRUE(tavix::erd::card_geom(table(0, 1, "other"), in, w7).badge.empty());
  // A long name with a status: header need = name + 30 + the status width.
  std::string name(30, 'n');
  for (auto [st, width] : {std::pair{St::New, 44.0f}, {St::Changed, 74.0f}, {St::Dropped, 74.0f}}) {
    // `in` holds a pointer to `ov`, so each new status reaches the next call without rebuilding
    // the inputs. The name has no stats entry, so no badge adds to the 284 or 314 expected.
    ov.tables[name] = st;
    EXPECT_FLOAT_EQ(tavix::erd::card_geom(table(0, 0, name), in, w7).width, 7.0f * 30 + 30 + width);
  }
}

TEST(CardGeom, KeptWidthsGiveTheSameCardAndAreMeasuredOnce) {
  // A key name (its own kind), a long nullable type, plain columns; widths
  // differ by kind so a width kept under the wrong kind shows.
  ErdTable t = table(2, 3, "orders");
  t.columns[0].pk = true;
  t.columns.push_back({"note", std::string(30, 'V'), true});
  std::map<std::string, int> asked;
  auto counted = [&](const std::string& text, std::uint8_t kind) {
    ++asked[std::to_string(kind) + text];
    return 7.0f * static_cast<float>(text.size()) + kind;
  };
  std::map<std::string, TableStat> stats;
  Overlay ov;
  std::set<std::string> none;
  std::map<std::string, std::string> colors;
  tavix::erd::TableWidths kept;
  // Detail 0 comes after passes that list only keys or nothing, so it needs widths not asked for
  // before. Going back to 1 and 0 must then be served from `kept`.
  for (std::uint8_t detail : {1, 2, 0, 1, 0}) {
    SCOPED_TRACE(static_cast<int>(detail));
    CardInputs in{detail, false, &none, &stats, &ov, &colors};
    CardGeom g = tavix::erd::card_geom(t, in, counted, kept);
    // The reference card uses the overload without kept widths and its own measurer, so its calls
    // don't add to `asked`.
    CardGeom fresh = tavix::erd::card_geom(t, in, [&](const std::string& text, std::uint8_t kind) {
      return 7.0f * static_cast<float>(text.size()) + kind;
    });
    EXPECT_EQ(g.rows, fresh.rows);
    EXPECT_EQ(g.width, fresh.width);
    EXPECT_EQ(g.height, fresh.height);
    EXPECT_EQ(g.type_x, fresh.type_x);
  }
  // Each column's name and type and the title asked once over all passes.
  int calls = 0;
  // The calls are summed rather than the entries counted, because five columns share the type
  // "int" and so one key in `asked`.
  for (const auto& [text, n] : asked) calls += n;
  EXPECT_EQ(calls, 6 + 6 + 1);
  EXPECT_EQ(asked["1k0"], 1);
}

TEST(CardGeom, ColourByPrefixAndStoredColourWins) {
  std::map<std::string, std::string> none;
  EXPECT_EQ(tavix::erd::card_color("order", none), tavix::erd::card_color("order_items", none));
  EXPECT_EQ(tavix::erd::card_color("order-history", none), tavix::erd::card_color("order_items", none));
  // Nothing stands before the separator in these names, so both get the same fixed colour.
  EXPECT_EQ(tavix::erd::card_color("_tmp", none), tavix::theme::hsla(0x8B5CF6));
  EXPECT_EQ(tavix::erd::card_color("-x", none), tavix::theme::hsla(0x8B5CF6));
  // Stored colours are keyed by the whole table name, not by the prefix that picks the default
  // colour.
  std::map<std::string, std::string> stored{{"order_items", "#ff0000"}};
  EXPECT_EQ(tavix::erd::card_color("order_items", stored), tavix::theme::hsla(0xFF0000));
  // FNV-1a of "users" picks one of the ten palette colours, the same every time.
  EXPECT_EQ(tavix::erd::card_color("users", none), tavix::erd::card_color("users_x", none));
}

}  // namespace
