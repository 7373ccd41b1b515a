// The focus view (a table's neighbourhood laid out around it) and the
// table search.

#include <algorithm>

#include "erd/model/erd_tab.hpp"
#include "tavix/complete/fuzzy.hpp"
#include "tavix/erd/layout.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::erd {

// Puts each card back at its saved main position, looked up by table name. A table with no saved
// position keeps its card where it is.
void ErdTab::restore_main() {
  for (std::size_t i = 0; i < model->tables.size() && i < cards.size(); ++i) {
    auto it = saved.positions.find(model->tables[i].name);
    if (it == saved.positions.end()) continue;
    cards[i].x = it->second.first;
    cards[i].y = it->second.second;
  }
  focus_positions.clear();
  update_visible();
}

void ErdTab::set_focus(std::optional<std::string> name) {
  // The main positions come back first because apply_iso moves only the new neighbourhood. Without
  // this, cards placed by the previous focus would stay where it left them.
  restore_main();
  focus = std::move(name);
  apply_iso();
  if (focus) {
    selection = {*focus};
    jump_to(*focus, true);
  } else if (!selection.empty()) {
    jump_to(selection.front(), true);
  }
  redraw();
}

void ErdTab::apply_iso() {
  std::optional<std::size_t> f = focus ? model->table(*focus) : std::nullopt;
  // A focus name the model doesn't know clears the placement, but focus itself stays set.
  if (!f) {
    focus_positions.clear();
    update_visible();
    return;
  }
  std::set<std::size_t> hood = model->neighbours(*f, depth);
  std::vector<std::size_t> members(hood.begin(), hood.end());
  // Maps a model index to its place in members, with members.size() meaning "not a member". With
  // members {2, 5, 7}, at[5] is 1 and at[3] is 3.
  std::vector<std::size_t> at(model->tables.size(), members.size());
  std::vector<tavix_core::erd::Size> sizes;
  for (std::size_t k = 0; k < members.size(); ++k) {
    at[members[k]] = k;
    const auto& r = members[k] < cards.size() ? cards[members[k]] : canvas::Rect{};
    sizes.push_back({r.w, r.h});
  }
  std::vector<tavix_core::erd::EdgePair> pairs;
  for (const auto& e : model->edges) {
    // At depth 1 only the focused table's own edges shape the layout; links between two neighbours
    // are left out.
    if (depth == 1 && e.from != *f && e.to != *f) continue;
    if (at[e.from] == members.size() || at[e.to] == members.size()) continue;
    pairs.push_back({at[e.from], at[e.to]});
  }
  auto pos = tavix_core::erd::layout(sizes, pairs, tavix_core::erd::LayoutGaps::focus());
  auto main = saved.positions.find(*focus);
  // The whole layout is shifted so the focused table stays at its main position. With a = (500,
  // 300) and o = (40, 10), a neighbour laid out at (340, 10) lands at (800, 300). This needs the
  // focused table to be among its own neighbours() result.
  std::pair<float, float> a = main == saved.positions.end() ? std::pair<float, float>{0, 0} : main->second;
  std::pair<float, float> o = pos[at[*f]];
  std::map<std::string, std::pair<float, float>> placed;
  for (std::size_t k = 0; k < members.size() && k < pos.size(); ++k)
    placed[model->tables[members[k]].name] = {a.first + pos[k].first - o.first, a.second + pos[k].second - o.second};
  focus_positions = std::move(placed);
  for (std::size_t m : members)
    if (m < cards.size()) {
      const auto& p = focus_positions[model->tables[m].name];
      cards[m].x = p.first;
      cards[m].y = p.second;
    }
  update_visible();
}

void ErdTab::update_search(const std::string& text) {
  search_text = text;
  search_index = 0;
  std::string q = text;
  auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!q.empty() && blank(q.back())) q.pop_back();
  std::size_t lead = 0;
  while (lead < q.size() && blank(q[lead])) ++lead;
  q = tavix_core::chars::lowered(q.substr(lead));
  search_hits.clear();
  if (!q.empty()) {
    // Lower scores rank first, and equal scores keep model order through the index. For "user",
    // the table "user" scores 4, "users" 105 and "app_user" 208; a fuzzy match starts from 1000
    // and drops as its own score rises.
    std::vector<std::pair<std::int64_t, std::size_t>> scored;
    for (std::size_t i = 0; i < model->tables.size(); ++i) {
      const std::string& name = model->tables[i].name;
      std::string n = tavix_core::chars::lowered(name);
      auto len = static_cast<std::int64_t>(n.size());
      if (n == q)
        scored.push_back({len, i});
      else if (n.compare(0, q.size(), q) == 0)
        scored.push_back({100 + len, i});
      else if (n.find(q) != std::string::npos)
        scored.push_back({200 + len, i});
      else if (auto s = tavix_core::complete::fuzzy(name, q))
        scored.push_back({1000 - static_cast<std::int64_t>(*s), i});
    }
    std::sort(scored.begin(), scored.end());
    for (const auto& [score, i] : scored) search_hits.push_back(i);
  }
  redraw();
}

void ErdTab::check_search() {
  // Hits index the model: after a new model they are found again.
  std::size_t index = search_index;
  // The search resets search_index, so the old one is kept aside and then clamped: index 4 with
  // three hits left becomes 2.
  update_search(search_text);
  if (!search_hits.empty()) search_index = std::min(index, search_hits.size() - 1);
}

void ErdTab::search_enter() {
  // Both bounds matter, since a hit is only an index into the model. With no valid hit the search
  // text stays as typed.
  if (search_index < search_hits.size() && search_hits[search_index] < model->tables.size()) {
    std::string name = model->tables[search_hits[search_index]].name;
    jump_to(name, true);
    search_text.clear();
    search_hits.clear();
    search_index = 0;
    focus_request = KeyPlace::Tab;
  }
  redraw();
}

void ErdTab::choose_hit(std::size_t k) {
  if (k >= search_hits.size() || search_hits[k] >= model->tables.size()) return;
  jump_to(model->tables[search_hits[k]].name, true);
  search_text.clear();
  search_hits.clear();
  search_index = 0;
  focus_request = KeyPlace::Tab;
  redraw();
}

}  // namespace tavix::erd
