/*
 * Keeps the diagram tab's state and turns a loaded catalog into the model that the canvas shows.
 * load() asks for a catalog, loaded() accepts the result of the latest request, and rebuild()
 * merges it with the designer's drafts into a new model, overlay and visibility list. These are
 * shared, constant objects that get replaced, so whoever holds an older one keeps a consistent
 * picture. rebuild() does not touch the cards; it sets needs_layout, and they follow at the next
 * render. The remaining methods store the view, guard staged changes with dialogs and supply
 * bounds, text widths and status text.
 */
#include "erd/model/erd_tab.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "designer/model/frame.hpp"
#include "keys/hints.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::erd {

namespace {

using tavix_core::erd::ErdModel;
using tavix_core::erd::FkSpec;

// `table` is the owner's name as the model will know it, which for a renamed draft is the edited
// name.
FkSpec spec_of(const tavix_core::ddl::ForeignKeyDef& fk, const std::string& table) {
  return FkSpec{fk.name, table, fk.columns, fk.ref_table, fk.ref_columns, fk.on_update, fk.on_delete};
}

}  // namespace

// The shared pointers start as empty objects, not null, because other methods dereference them
// before the first catalog arrives.
ErdTab::ErdTab(ErdTabInit init, ErdTabEnv env)
    : schema(std::move(init.schema)),
      table_stats(std::move(init.table_stats)),
      model(std::make_shared<const ErdModel>()),
      overlay(std::make_shared<const Overlay>()),
      visible(std::make_shared<const std::vector<bool>>()),
      geoms(std::make_shared<const std::vector<CardGeom>>()),
      saved(std::move(init.saved)),
      env_(std::move(env)) {
  auto dev_detail = dev("TAVIX_DEV_ERD_DETAIL");
  detail = detail_from(dev_detail ? *dev_detail : saved.detail);
  if (saved.view) {
    pan_x = (*saved.view)[0];
    pan_y = (*saved.view)[1];
    zoom = (*saved.view)[2];
  }
  // A stored view or a focus table rules out the initial fit; with a focus, the tab jumps to that
  // table once the canvas has a size.
  fit_pending = !saved.view && !init.focus;
  pending_jump = init.focus;
  if (init.focus) selection.push_back(*init.focus);
  focus = init.focus;
  if (auto v = dev("TAVIX_DEV_ERD_EXPORT")) pending_export = *v;
  if (auto v = dev("TAVIX_DEV_ERD_ZOOM")) {
    char* end = nullptr;
    float z = std::strtof(v->c_str(), &end);
    // The whole text must have been read, so "1.5x" is refused, and z == z turns away NaN, which
    // the clamp would let through.
    if (!v->empty() && end == v->c_str() + v->size() && z == z) {
      zoom = std::clamp(z, 0.04f, 2.5f);
      fit_pending = false;
    }
  }
  if (auto v = dev("TAVIX_DEV_ERD_DEPTH")) depth = *v == "2" ? 2 : 1;
}

void ErdTab::load(bool refresh) {
  loading = true;
  std::uint64_t serial = ++load_serial_;
  Clock::time_point start = env_.now();
  if (!env_.load) return;
  env_.load(refresh,
            [this, serial, start](tavix_core::Result<CatalogPtr> result) { loaded(serial, start, std::move(result)); });
}

void ErdTab::loaded(std::uint64_t serial, Clock::time_point start, tavix_core::Result<CatalogPtr> result) {
  // An older load finishing after a newer one started is dropped.
  if (serial != load_serial_) return;
  loading = false;
  // A failed load sets `error` and leaves the previous catalog and model in place.
  if (!result.ok()) {
    error = result.error().text();
  } else if (!*result) {
    error = "The schema could not be read.";
  } else {
    if (dev("TAVIX_DEV_ERD")) {
      auto end = env_.now();
      double ms = end < start ? 0.0 : std::chrono::duration<double, std::milli>(end - start).count();
      std::fprintf(stderr, "[erd] catalog %zu tables, %zu fks in %.0f ms\n", (*result)->table_columns.size(),
                   (*result)->foreign_keys.size(), ms);
    }
    catalog = std::move(result).value();
    error.reset();
    rebuild();
    if (dev("TAVIX_DEV_ERD_DESIGN") == std::optional<std::string>("1") && !designer && env_.make_designer)
      toggle_designer();
  }
  notify(app::tab_event::Changed{});
  if (env_.request_frame) env_.request_frame();
}

// Without drafts the model comes straight from the catalog. Otherwise a draft with `server`
// replaces its table at the same place in the list, and one without is a new table added at the
// end. The overlay records which foreign keys are new, changed or dropped.
void ErdTab::rebuild() {
  if (!catalog) return;
  auto drafts = designer ? designer->drafts() : std::vector<std::pair<std::string, const designer::Draft*>>{};
  if (drafts.empty()) {
    model = std::make_shared<const ErdModel>(ErdModel::from_catalog(*catalog));
    overlay = std::make_shared<const Overlay>();
  } else {
    std::vector<tavix_core::erd::ErdTable> base = ErdModel::tables_of(*catalog);
    auto ov = std::make_shared<Overlay>();
    std::set<std::string> drafted;
    std::map<std::string, std::string> renamed;
    std::map<std::string, const designer::Draft*> by_key;
    for (const auto& [key, d] : drafts) {
      by_key[key] = d;
      if (d->server) {
        drafted.insert(key);
        renamed[key] = d->edited.name;
      }
    }
    std::vector<tavix_core::erd::ErdTable> tables;
    tables.reserve(base.size() + drafts.size());
    for (auto& t : base) {
      auto it = by_key.find(t.name);
      if (it != by_key.end() && it->second->server)
        tables.push_back(designer->table_from(*it->second, *ov));
      else
        tables.push_back(std::move(t));
    }
    for (const auto& [key, d] : drafts)
      if (!d->server) tables.push_back(designer->table_from(*d, *ov));

    std::vector<FkSpec> specs;
    for (const auto& fk : catalog->foreign_keys) {
      // A drafted table brings its own key list further down; taking the catalog's keys as well
      // would double its edges.
      if (drafted.count(fk.table)) continue;
      if (!fk.ref_schema.empty() && !tavix_core::chars::iequals(fk.ref_schema, catalog->database)) continue;
      // If the table orders is drafted as sales, a key in lines that refers to orders has to name
      // sales here, since the model no longer has a table called orders.
      auto r = renamed.find(fk.ref_table);
      specs.push_back(FkSpec{fk.name, fk.table, fk.columns, r == renamed.end() ? fk.ref_table : r->second,
                             fk.ref_columns, fk.on_update, fk.on_delete});
    }
    for (const auto& [key, d] : drafts) {
      const auto& name = d->edited.name;
      for (const auto& fk : d->edited.foreign_keys) {
        specs.push_back(spec_of(fk, name));
        const tavix_core::ddl::ForeignKeyDef* was = nullptr;
        if (fk.original_name && d->server)
          for (const auto& s : d->server->foreign_keys)
            if (s.name == *fk.original_name) was = &s;
        // Keys are matched by original_name and their names are not compared, so one that was
        // merely renamed gets no mark.
        if (!was) {
          ov->edges[{name, fk.name}] = St::New;
        } else if (fk.columns != was->columns || fk.ref_table != was->ref_table || fk.ref_columns != was->ref_columns ||
                   !tavix_core::chars::iequals(fk.on_delete, was->on_delete) ||
                   !tavix_core::chars::iequals(fk.on_update, was->on_update)) {
          ov->edges[{name, fk.name}] = St::Changed;
        }
      }
      if (!d->server) continue;
      for (const auto& s : d->server->foreign_keys) {
        bool kept = std::any_of(d->edited.foreign_keys.begin(), d->edited.foreign_keys.end(),
                                [&](const auto& fk) { return fk.original_name == s.name; });
        if (kept) continue;
        // A dropped key still goes into the specs, because its overlay mark needs an edge to
        // belong to.
        specs.push_back(spec_of(s, name));
        ov->edges[{name, s.name}] = St::Dropped;
      }
    }
    model = std::make_shared<const ErdModel>(ErdModel::build(catalog->database, std::move(tables), specs));
    overlay = std::move(ov);
  }
  // The new model may have fewer edges, and the old index would then run past the end.
  if (selected_edge && *selected_edge >= model->edges.size()) selected_edge.reset();
  needs_layout = true;
  update_visible();
  check_search();
}

// A table shows if its name matches the trimmed filter and it lies within the focus neighbourhood,
// when there is one. A newly drafted table passes whatever the filter says, so it does not vanish
// on creation, but the focus still applies to it.
void ErdTab::update_visible() {
  std::string filter = filter_text;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!filter.empty() && blank(filter.back())) filter.pop_back();
  filter.erase(0, std::min(filter.size(), static_cast<std::size_t>(
                                              std::find_if_not(filter.begin(), filter.end(), blank) - filter.begin())));
  std::optional<std::set<std::size_t>> hood;
  if (focus)
    if (auto i = model->table(*focus)) hood = model->neighbours(*i, depth);
  auto flags = std::make_shared<std::vector<bool>>();
  flags->reserve(model->tables.size());
  for (std::size_t i = 0; i < model->tables.size(); ++i) {
    const auto& name = model->tables[i].name;
    bool in_hood = !hood || hood->count(i);
    if (tavix_core::erd::name_matches(name, filter))
      flags->push_back(in_hood);
    else
      flags->push_back(overlay->table(name) == St::New && in_hood);
  }
  visible = std::move(flags);
}

void ErdTab::persist() {
  saved.view = std::array<float, 3>{pan_x, pan_y, zoom};
  if (env_.store) env_.store(saved);
}

// Takes effect once. Without cards nothing is stored: the constructor skips the initial fit when a
// saved view exists, so a tab closed before its first layout must not leave one behind.
void ErdTab::close() {
  if (closed_) return;
  closed_ = true;
  if (!cards.empty()) persist();
}

// Entering builds the designer and rebuilds the model before telling it so. Leaving with staged
// statements merely shows a dialog; the designer stays until the user confirms.
void ErdTab::toggle_designer() {
  if (designer) {
    auto statements = designer->statements();
    if (!statements.empty()) {
      app::Modal m;
      m.kind = app::Modal::Kind::Confirm;
      m.title = fmt::format("Discard {} staged change{}?", statements.size(), statements.size() == 1 ? "" : "s");
      m.body = tavix::designer::copy_text(statements);
      m.ok_label = "Discard and leave";
      m.danger = true;
      // The dialog can outlive the tab, so the callback holds a weak reference and does nothing
      // once the tab is gone.
      std::weak_ptr<ErdTab*> alive = self_;
      m.on_ok = std::make_shared<const std::function<void()>>([alive] {
        auto self = alive.lock();
        if (!self) return;
        ErdTab& tab = **self;
        tab.designer.reset();
        tab.rebuild();
        tab.redraw();
      });
      notify(app::tab_event::ShowModal{std::move(m)});
      return;
    }
    designer.reset();
  } else {
    if (!env_.make_designer) return;
    designer = env_.make_designer();
    if (!designer) return;
    rebuild();
    designer->entered(*this);
    redraw();
    return;
  }
  rebuild();
}

void ErdTab::with_design(const std::string& table, designer::Edit edit) {
  if (designer) designer->stage(*this, table, std::move(edit));
}

// Runs `action` at once unless the connection is marked production or safe mode is on; then it
// waits for the dialog. The action receives the tab as an argument because it may run later, after
// the weak reference has been checked.
void ErdTab::confirm_drop(std::string title, std::string body, std::function<void(ErdTab&)> action) {
  if (!env_.production && !env_.safe_mode) {
    action(*this);
    return;
  }
  app::Modal m;
  m.kind = app::Modal::Kind::Confirm;
  m.title = std::move(title);
  m.body = std::move(body);
  m.ok_label = "Stage";
  m.danger = true;
  std::weak_ptr<ErdTab*> alive = self_;
  m.on_ok = std::make_shared<const std::function<void()>>([alive, action = std::move(action)] {
    if (auto self = alive.lock()) action(**self);
  });
  notify(app::tab_event::ShowModal{std::move(m)});
}

// Returns the union of the cards that are visible and within the focus neighbourhood, or nothing
// if none is. Cards spanning x 0 to 100 and 50 to 300 give x = 0 and a width of 300.
std::optional<canvas::Rect> ErdTab::content_bounds() const {
  std::optional<std::set<std::size_t>> members;
  if (focus)
    if (auto i = model->table(*focus)) members = model->neighbours(*i, depth);
  std::optional<canvas::Rect> box;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (i < visible->size() && !(*visible)[i]) continue;
    if (members && !members->count(i)) continue;
    const auto& r = cards[i];
    if (!box) {
      box = r;
      continue;
    }
    float x = std::min(box->x, r.x), y = std::min(box->y, r.y);
    box = canvas::Rect{x, y, std::max(box->right(), r.right()) - x, std::max(box->bottom(), r.bottom()) - y};
  }
  return box;
}

float ErdTab::text_w(const std::string& text, std::uint8_t kind) {
  std::string key;
  key.reserve(text.size() + 1);
  // The kind goes in front of the text, so the same text measured in two kinds gets two entries.
  key.push_back(static_cast<char>(kind));
  key += text;
  auto it = text_widths.find(key);
  if (it != text_widths.end()) return it->second;
  float w = env_.measure ? env_.measure(text, kind, mono) : 0.0f;
  text_widths.emplace(std::move(key), w);
  return w;
}

std::string ErdTab::status_text() const {
  std::size_t shown = 0;
  // An index beyond the visibility list counts as shown, as it does in hit() and content_bounds().
  // With 3 of 12 tables left, the text starts "3 of 12 tables".
  for (std::size_t i = 0; i < model->tables.size(); ++i)
    if (i >= visible->size() || (*visible)[i]) ++shown;
  std::size_t total = model->tables.size();
  std::string text = shown < total ? fmt::format("{} of {} tables", shown, total) : fmt::format("{} tables", total);
  text += fmt::format(" \xC2\xB7 {} relationships", model->edges.size());
  if (!selection.empty()) text += fmt::format(" \xC2\xB7 {} selected", selection.size());
  text += fmt::format(" \xC2\xB7 layout {:.1f} ms \xC2\xB7 paint {:.1f} ms", layout_ms, *paint_ms);
  return text;
}

std::string ErdTab::status_hint() const {
  if (designer) return "Drag a column's \xE2\x97\x8F onto another table to relate \xC2\xB7 double-click to edit";
  return keys::diagram_hint();
}

}  // namespace tavix::erd
