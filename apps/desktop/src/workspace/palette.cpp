/*
 * Supplies the command palette's data: it gathers the entries, ranks them against the typed text
 * and tracks the selected row. collect_palette() builds the items, open_palette_model() packs
 * their labels into one string for fast scanning, and filter_palette() then runs on each change of
 * the query. Items are not reordered after that; filtering only rewrites a list of indexes into
 * them, which selected() and move() use. Those indexes, the label ends and the kinds all refer to
 * item positions, so changing the items means building the model again.
 */
#include "workspace/palette.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/complete/fuzzy.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/text/utf8.hpp"
#include "widgets/look.hpp"

namespace tavix::app {

namespace {

// The order here is the order shown for an empty query and the tie-break between equal ranks. The
// size is part of the type: an extra row fails to compile, while a missing one leaves a blank
// entry at the end.
constexpr std::array<PaletteCommandItem, 17> kCommands{{
    {"ER Diagram of Current Database", "", "icons/network.svg", PaletteCommand::ErDiagram},
    {"New Query", "cmd-t", "icons/square-pen.svg", PaletteCommand::NewQuery},
    {"Join Builder…", "", "icons/combine.svg", PaletteCommand::JoinBuilder},
    {"Switch Database…", "shift-cmd-d", "icons/database.svg", PaletteCommand::SwitchDatabase},
    {"Toggle Theme", "", "icons/sun-moon.svg", PaletteCommand::ToggleTheme},
    {"Toggle Inspector", "alt-cmd-i", "icons/panel-right.svg", PaletteCommand::ToggleInspector},
    {"Toggle Sidebar", "cmd-b", "icons/panel-left.svg", PaletteCommand::ToggleSidebar},
    {"Toggle Perf HUD", "alt-cmd-p", "icons/gauge.svg", PaletteCommand::ToggleHud},
    {"Run Benchmark…", "", "icons/timer.svg", PaletteCommand::RunBenchmark},
    {"Server: Processes & Dashboard", "", "icons/server.svg", PaletteCommand::Server},
    {"Refresh", "cmd-r", "icons/refresh-cw.svg", PaletteCommand::Refresh},
    {"New Connection…", "", "icons/plug.svg", PaletteCommand::NewConnection},
    {"Disconnect", "", "icons/unplug.svg", PaletteCommand::Disconnect},
    {"Settings…", "cmd-,", "icons/settings.svg", PaletteCommand::Settings},
    {"Increase Text Size", "cmd-=", "icons/zoom-in.svg", PaletteCommand::ZoomIn},
    {"Decrease Text Size", "cmd--", "icons/zoom-out.svg", PaletteCommand::ZoomOut},
    {"Reset Text Size", "cmd-0", "icons/search.svg", PaletteCommand::ZoomReset},
}};

// Adjusts a match score by the kind of item. The numbers are positions of the alternatives in the
// item's action variant, so reordering that variant shifts the bonuses. With a score of 50 and
// typed text, kind 0 ranks at 70, kind 5 at 80 and kind 3 at -150.
std::int32_t kind_bonus(std::size_t kind, bool typed) {
  switch (kind) {
    case 0:
      return 20;
    case 3:
      return -200;
    case 5:
      return typed ? 30 : 0;
    default:
      return 0;
  }
}

}  // namespace

const PItem* Palette::selected() const {
  // Covers an empty list too, where the selection is 0 and so is the size.
  if (selection >= filtered.size()) return nullptr;
  return &items[filtered[selection]];
}

// Moves the selection with wrap-around and returns false if there are no rows. The remainder keeps
// the sign of its left side in C++, hence the correction: with 5 rows, going up from row 0 gives
// -1, then 4, and going down from row 4 gives 5 % 5 = 0.
bool Palette::move(int delta) {
  if (filtered.empty()) return false;
  auto n = static_cast<long long>(filtered.size());
  long long next = (static_cast<long long>(selection) + delta) % n;
  if (next < 0) next += n;
  selection = static_cast<std::size_t>(next);
  return true;
}

const std::array<PaletteCommandItem, 17>& palette_commands() { return kCommands; }

std::string_view palette_title(PaletteMode mode) {
  switch (mode) {
    case PaletteMode::Tables:
      return "Tables";
    case PaletteMode::Databases:
      return "Databases";
    case PaletteMode::Everything:
      // There is no default label, so a compiler that checks enum switches can report a new mode.
      // The return after the switch covers this case.
      break;
  }
  return "Everything";
}

std::string_view palette_placeholder(PaletteMode mode) {
  switch (mode) {
    case PaletteMode::Tables:
      return "Open table…";
    case PaletteMode::Databases:
      return "Switch database…";
    case PaletteMode::Everything:
      break;
  }
  return "Search tables, databases, connections, history and actions…";
}

std::string_view engine_name(tavix_core::Driver driver) {
  switch (driver) {
    case tavix_core::Driver::Mssql:
      return "SQL Server";
    case tavix_core::Driver::Postgres:
      return "PostgreSQL";
    case tavix_core::Driver::Mysql:
      break;
  }
  return "MySQL";
}

// Makes a one-line label from SQL: each run of white space becomes one space, white space at the
// start and end is dropped, and the length is capped at kHistoryLabelChars. For example, a query
// of "SELECT", a line break, two spaces and "1" becomes "SELECT 1".
std::string history_label(std::string_view sql) {
  std::string out;
  std::size_t chars = 0;
  bool gap = false;
  // Walks whole UTF-8 characters, so the cap counts characters rather than bytes and can't cut one
  // in half.
  tavix_core::chars::for_each_utf8(sql, [&](std::string_view ch) {
    bool space = false;
    if (ch.size() == 1) {
      // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
      space = ch[0] == ' ' || (ch[0] >= '\t' && ch[0] <= '\r');
    } else {
      std::size_t len = 0;
      space = tavix_core::chars::is_white_space(tavix_core::chars::decode_utf8(ch, 0, len));
    }
    if (space) {
      // A space is only noted here and written when another character follows, which is why
      // trailing white space leaves nothing behind. While the output is empty, nothing is noted.
      gap = !out.empty();
      return true;
    }
    if (gap) {
      if (chars == kHistoryLabelChars) return false;
      out += ' ';
      ++chars;
      gap = false;
    }
    if (chars == kHistoryLabelChars) return false;
    out += ch;
    ++chars;
    return true;
  });
  return out;
}

// The order of the blocks matters: it is the list for an empty query and settles equal ranks.
// Tables come first, so if they number kPaletteMax or more, an empty query shows nothing else.
std::vector<PItem> collect_palette(PaletteMode mode, const PaletteSources& src) {
  std::vector<PItem> items;
  bool everything = mode == PaletteMode::Everything;
  const bool tables = (everything || mode == PaletteMode::Tables) && src.connected && src.objects;
  const bool databases = (everything || mode == PaletteMode::Databases) && src.connected && src.databases;
  // Reserved once: tens of thousands of items are never moved to grow.
  items.reserve((tables ? src.objects->tables.size() : 0) + (databases ? src.databases->size() : 0) +
                (everything ? std::size(kCommands) + src.themes.size() + src.profiles.size() + src.saved.size() +
                                  (src.connected ? src.history.size() : 0)
                            : 0));
  if (tables) {
    const std::string prefix = src.objects->database + " · ~";
    for (const auto& t : src.objects->tables) {
      PItem item;
      item.label = t.name;
      const std::string rows = tavix_core::fmt::compact(t.rows);
      // The 5 is the length of " rows", so the detail is built in one allocation.
      item.detail.reserve(prefix.size() + rows.size() + 5);
      item.detail.append(prefix).append(rows).append(" rows");
      item.action = paction::Table{src.objects->database, tavix_core::catalog::table_ref(src.driver, t)};
      item.icon = t.is_view ? "icons/eye.svg" : "icons/table.svg";
      items.push_back(std::move(item));
    }
  }
  if (databases) {
    for (const auto& db : *src.databases) {
      PItem item;
      item.label = db.name;
      item.detail =
          fmt::format("{} tables · {}{}", db.tables, tavix_core::fmt::bytes(db.bytes), db.system ? " · system" : "");
      item.action = paction::Database{db.name};
      item.icon = "icons/database.svg";
      items.push_back(std::move(item));
    }
  }
  // The Tables and Databases modes end here; what follows belongs to Everything only.
  if (!everything) return items;
  for (const auto& c : kCommands) {
    PItem item;
    item.label = std::string(c.label);
    item.detail = "Action";
    item.action = paction::Command{c.command, 0};
    if (!c.key.empty()) item.key = std::string(c.key);
    item.icon = std::string(c.icon);
    items.push_back(std::move(item));
  }
  for (std::size_t i = 0; i < src.themes.size(); ++i) {
    PItem item;
    item.label = "Theme: " + src.themes[i].name;
    item.detail = src.themes[i].dark ? "Dark theme" : "Light theme";
    // The action stores the theme's position in src.themes, so that list must keep its order while
    // the palette is in use. Plain commands carry 0 in this field.
    item.action = paction::Command{PaletteCommand::Theme, i};
    item.icon = "icons/palette.svg";
    items.push_back(std::move(item));
  }
  for (const auto& p : src.profiles) {
    PItem item;
    item.label = p.name;
    item.detail = fmt::format("Connect · {} · {}@{}:{}", engine_name(p.driver), p.user, p.host, p.port);
    item.color = widgets::engine_color(p.driver);
    item.icon = fmt::format("icons/{}.svg", widgets::engine_icon(p.driver));
    item.action = paction::Connection{p.id};
    items.push_back(std::move(item));
  }
  for (const auto& q : src.saved) {
    PItem item;
    item.label = q.name;
    item.detail =
        fmt::format("Saved query{}{}", q.folder.empty() ? std::string() : " · " + q.folder, q.favorite ? " · ★" : "");
    item.icon = "icons/bookmark.svg";
    item.action = paction::Saved{q.id};
    items.push_back(std::move(item));
  }
  // History is offered only while connected, and the reserve above counts it under the same
  // condition.
  if (src.connected) {
    for (const auto& h : src.history) {
      PItem item;
      item.label = history_label(h.sql);
      item.detail = fmt::format("{} · {}", h.at, h.database);
      item.icon = "icons/rotate-ccw.svg";
      // The action keeps the full SQL; only the label is shortened.
      item.action = paction::History{h.sql};
      items.push_back(std::move(item));
    }
  }
  return items;
}

Palette open_palette_model(PaletteMode mode, std::vector<PItem> items) {
  Palette p;
  p.mode = mode;
  p.items = std::move(items);
  std::size_t bytes = 0;
  for (const auto& item : p.items) bytes += item.label.size();
  p.labels.reserve(bytes);
  p.label_ends.reserve(p.items.size());
  p.kinds.reserve(p.items.size());
  for (const auto& item : p.items) {
    p.labels += item.label;
    // Stores where each label ends in the joined string; it starts where the previous one ended.
    // Labels "ab" and "cde" give "abcde" with ends 2 and 5, so the second is read from offset 2
    // with length 3.
    p.label_ends.push_back(static_cast<std::uint32_t>(p.labels.size()));
    p.kinds.push_back(static_cast<std::uint8_t>(item.action.index()));
  }
  // An empty query fills the first list, so a new palette has rows and a selection at once.
  filter_palette(p, "");
  return p;
}

// Rebuilds the visible list for a query and puts the selection back on the first row. It also
// saves the folded query and its full set of matches, which the next call may start from.
void filter_palette(Palette& palette, std::string_view query) {
  palette.query = std::string(query);
  std::string typed = tavix_core::saved::fold_case(query);
  bool any = !typed.empty();
  // A match of the longer text is a match of its prefix, so the search
  // narrows while the user keeps typing.
  bool narrow = any && !palette.folded.empty() && typed.starts_with(palette.folded);
  struct Ranked {
    std::int32_t rank;
    std::uint32_t index;
  };
  if (!any) {
    // Nothing to rank: the list is the items in collection order.
    const std::size_t keep = std::min(palette.items.size(), kPaletteMax);
    palette.filtered.resize(keep);
    for (std::size_t i = 0; i < keep; ++i) palette.filtered[i] = static_cast<std::uint32_t>(i);
    // Both are cleared together, so the next typed character starts a full scan.
    palette.folded.clear();
    palette.matched.clear();
    palette.selection = 0;
    palette.scroll_reset = true;
    return;
  }
  std::vector<Ranked> ranked;
  std::vector<std::uint32_t> matched;
  auto consider = [&](std::uint32_t i) {
    std::int32_t score = 0;
    if (any) {
      std::uint32_t begin = i == 0 ? 0 : palette.label_ends[i - 1];
      std::string_view label(palette.labels.data() + begin, palette.label_ends[i] - begin);
      auto s = tavix_core::complete::fuzzy(label, typed);
      // An item that doesn't match enters neither list. The bonus is added later, so it changes
      // the order but not what matches.
      if (!s) return;
      score = *s;
    }
    ranked.push_back({score + kind_bonus(palette.kinds[i], any), i});
    // Recorded before ranking and in collection order, without the kPaletteMax limit. If only the
    // kept rows were saved, a longer query could miss items that ranked too low for the shorter
    // one.
    matched.push_back(i);
  };
  if (narrow) {
    ranked.reserve(palette.matched.size());
    matched.reserve(palette.matched.size());
    for (std::uint32_t i : palette.matched) consider(i);
  } else {
    ranked.reserve(palette.items.size());
    matched.reserve(palette.items.size());
    for (std::size_t i = 0; i < palette.items.size(); ++i) consider(static_cast<std::uint32_t>(i));
  }
  std::size_t keep = std::min(ranked.size(), kPaletteMax);
  if (any && ranked.size() >= 2) {
    // Highest rank first, equal ranks in collection order: a stable sort
    // whose first 400 are all that is kept.
    auto before = [](const Ranked& a, const Ranked& b) {
      // The index settles equal ranks. partial_sort is not stable by itself, so without it tied
      // items could change places between calls.
      return a.rank != b.rank ? a.rank > b.rank : a.index < b.index;
    };
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(), before);
  }
  palette.filtered.clear();
  palette.filtered.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) palette.filtered.push_back(ranked[i].index);
  // These two must change together: the matches are valid only for exactly this folded text.
  palette.folded = any ? std::move(typed) : std::string();
  palette.matched = any ? std::move(matched) : std::vector<std::uint32_t>();
  palette.selection = 0;
  palette.scroll_reset = true;
}

}  // namespace tavix::app
