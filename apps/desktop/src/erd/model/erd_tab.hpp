#pragma once
// The diagram tab's state: one schema of one connection as a diagram model,
// its card geometry and arrangement, the catalog load, the rebuild with
// staged designs, the table filter, the stored state and the layout pass of
// each render. A plain model: it reaches out only through ErdTabEnv, and
// tests build it without a QApplication. UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/tab_event.hpp"
#include "erd/model/canvas/frame.hpp"
#include "erd/model/canvas/routes.hpp"
#include "erd/model/card_geom.hpp"
#include "erd/model/designer.hpp"
#include "erd/model/menu.hpp"
#include "erd/model/overlay.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/ddl/dialect.hpp"
#include "tavix/ddl/server_info.hpp"
#include "tavix/erd/model.hpp"
#include "tavix/erd/saved.hpp"
#include "tavix/lib/error.hpp"
#include "theme/ui.hpp"

namespace tavix::erd {

using Clock = std::chrono::steady_clock;
using CatalogPtr = std::shared_ptr<const tavix_core::Catalog>;

/// A running view animation.
struct ViewAnim {
  Clock::time_point start;
  float x0 = 0, y0 = 0, z0 = 1;
  float x1 = 0, y1 = 0, z1 = 1;
  double seconds = 0.28;
};

/// Where keyboard focus is inside the tab.
enum class KeyPlace : std::uint8_t { Tab, Search, Filter, Editor };

/// One key press: the key name as the key map writes it ("f", "escape",
/// "space", "delete", ...) with its modifiers; "cmd" is Qt's Control.
struct KeyPress {
  std::string key;
  bool cmd = false, ctrl = false, alt = false, shift = false;
};

/// A mouse press on the canvas (window coordinates).
struct Press {
  float x = 0, y = 0;
  int clicks = 1;
  enum class Button : std::uint8_t { Left, Middle } button = Button::Left;
  bool shift = false;
};

/// The canvas cursor.
enum class Cursor : std::uint8_t { Arrow, OpenHand, Crosshair, PointingHand };

/// Everything the tab calls outside itself.
struct ErdTabEnv {
  /// Width of a text in a card text kind; `mono` names the monospace family.
  std::function<float(const std::string& text, std::uint8_t kind, const std::string& mono)> measure;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  /// Starts a catalog load (refresh: ask the server again); `done` runs later
  /// on the UI thread, or never when the view is gone.
  std::function<void(bool refresh, std::function<void(tavix_core::Result<CatalogPtr>)> done)> load;
  /// Writes the stored state (a copy).
  std::function<void(const tavix_core::erd::ErdSaved&)> store;
  std::function<void(const app::TabEvent&)> send;
  /// Asks for another frame soon.
  std::function<void()> request_frame;
  /// Writes the diagram to a file (SVG, or PNG when `png`): at `path`, or
  /// where the save dialog says when none is given.
  std::function<void(std::optional<std::string> path, bool png)> export_file;
  /// Makes the designer state when designer mode is entered; none: no designer mode.
  std::function<std::unique_ptr<designer::Designer>()> make_designer;
  /// The session's dialect and server, for type suggestions; none offline.
  const tavix_core::ddl::Dialect* dialect = nullptr;
  tavix_core::ddl::ServerInfo server;
  /// Puts a text on the clipboard.
  std::function<void(const std::string&)> clipboard;
  /// The connection is a Production one, or in safe mode: staged drops ask first.
  bool production = false;
  bool safe_mode = false;
  /// Developer variables; none when unset (always in builds without the hooks).
  std::function<std::optional<std::string>(const char*)> env;
};

/// The arguments of a new tab.
struct ErdTabInit {
  std::string schema;
  std::optional<std::string> focus;
  std::map<std::string, TableStat> table_stats;
  tavix_core::erd::ErdSaved saved;
};

class ErdTab {
 public:
  /// A tab with the initial values of its fields and the developer hooks
  /// applied; call `load(false)` to start.
  ErdTab(ErdTabInit init, ErdTabEnv env);

  // Identity and sources.
  std::string schema;
  CatalogPtr catalog;
  bool loading = true;
  std::optional<std::string> error;
  std::map<std::string, TableStat> table_stats;

  // Model and derived lists, parallel to the model's tables.
  std::shared_ptr<const tavix_core::erd::ErdModel> model;
  std::shared_ptr<const Overlay> overlay;
  std::shared_ptr<const std::vector<bool>> visible;
  std::vector<canvas::Rect> cards;
  std::shared_ptr<const std::vector<CardGeom>> geoms;
  /// Measured widths by kind byte + text.
  std::unordered_map<std::string, float> text_widths;
  /// The same widths per table and column of `widths_model`, so a detail
  /// change measures its cards without a lookup per text.
  std::vector<TableWidths> table_widths;
  std::weak_ptr<const tavix_core::erd::ErdModel> widths_model;
  /// Table indices of `widths_model` by name; empty when names repeat.
  std::vector<std::size_t> name_order;
  /// The monospace family the measurements use (the theme's, set by render).
  std::string mono = "monospace";
  std::set<std::string> expanded;
  tavix_core::erd::ErdSaved saved;
  std::uint8_t detail = 0;
  bool needs_layout = true;
  bool force_layout = false;
  std::map<std::string, std::pair<float, float>> focus_positions;
  double measure_ms = 0;
  double layout_ms = 0;
  bool dev_logged = false;

  // Viewport.
  float pan_x = 0, pan_y = 0;
  float zoom = 1;
  std::optional<ViewAnim> anim;
  bool fit_pending = true;
  std::optional<std::string> pending_jump;
  std::shared_ptr<canvas::RectF> canvas_bounds = std::make_shared<canvas::RectF>();
  std::shared_ptr<double> paint_ms = std::make_shared<double>(0);
  std::shared_ptr<canvas::RouteCache> route_cache = std::make_shared<canvas::RouteCache>();
  bool space_down = false;

  // Selection, focus, search and filter.
  std::vector<std::string> selection;
  std::optional<std::size_t> selected_edge;
  std::optional<std::string> focus;
  unsigned depth = 1;
  std::vector<std::size_t> search_hits;
  std::size_t search_index = 0;
  /// The search field's text.
  std::string search_text;
  /// Where keyboard focus is to move, taken by the view after each handler.
  std::optional<KeyPlace> focus_request;
  std::string filter_text;

  // Pointer and editing.
  Hit hover;
  std::optional<std::pair<float, float>> pointer;
  Drag drag;
  std::unique_ptr<designer::Designer> designer;
  std::optional<Menu> menu;
  /// Counts the menus opened, so a view can tell a new one.
  std::uint64_t menu_serial = 0;
  /// The open inline editor.
  std::optional<Inline> inline_edit;
  /// The editors opened so far: each one's serial, never given twice.
  std::uint64_t inline_opened = 0;
  std::optional<std::tuple<std::size_t, std::size_t, std::size_t, std::optional<std::size_t>>> pending_link;
  std::optional<std::string> pending_export;

  /// Starts a catalog load. Loads are numbered: only the newest one's
  /// completion installs its result and clears `loading`.
  void load(bool refresh);
  /// New model, overlay and visibility from the catalog and the drafts.
  void rebuild();
  /// New visibility flags from the filter, the focus and the overlay.
  void update_visible();
  /// Stores `saved` with the current view.
  void persist();
  /// Enters or leaves designer mode (only when designers can be made).
  void toggle_designer();
  /// The tables an export holds: none for all, else the visible tables (of
  /// the focus neighbourhood).
  std::optional<std::set<std::size_t>> export_set() const;
  /// Saves the diagram as SVG or PNG; the dialog asks where without a path.
  void export_file(bool png, std::optional<std::string> path = std::nullopt);
  /// The world rectangle around the visible cards (of the focus neighbourhood).
  std::optional<canvas::Rect> content_bounds() const;

  // Viewport (erd_view_ops.cpp).
  /// Multiplies the zoom about a window point (none: the canvas centre).
  void zoom_at(std::optional<canvas::Pt> anchor, float factor);
  /// Animates the view so that the content fits the canvas.
  void fit();
  /// Selects a table and brings it (or its focus neighbourhood) into view.
  void jump_to(const std::string& name, bool animate);
  /// The minimap's mapping; none when no minimap is shown.
  std::optional<canvas::MinimapMap> minimap_map() const;
  /// The minimap box in window coordinates.
  canvas::RectF minimap_box() const;
  /// Centres the view on the world point under a window point of the minimap.
  void minimap_centre(canvas::Pt window);
  /// A window point in world coordinates.
  canvas::Pt world(canvas::Pt window) const;
  /// Handles a key press with keyboard focus at `place`; false: not handled.
  bool on_key(const KeyPress& key, KeyPlace place = KeyPlace::Tab);
  /// A key release anywhere in the tab.
  void key_up(const std::string& key);
  /// A wheel turn at a window point, in pixels; `cmd`: Cmd or Ctrl held.
  void on_wheel(canvas::Pt at, float dx, float dy, bool cmd);
  /// A pinch at a window point.
  void on_pinch(canvas::Pt at, float delta);

  // Pointer (erd_pointer.cpp).
  Hit hit(canvas::Pt window) const;
  void on_down(const Press& press);
  void on_hover(canvas::Pt window);
  void hover_exit();
  /// A pointer move with a button held while a drag runs.
  void drag_update(canvas::Pt window);
  void drag_end();
  Cursor cursor() const;

  // Focus view and search (erd_focus.cpp).
  void set_focus(std::optional<std::string> name);
  /// Lays out the focus neighbourhood (or clears the focus layout).
  void apply_iso();
  /// Cards back at their main-layout positions.
  void restore_main();
  /// New search hits for a search text.
  void update_search(const std::string& text);
  /// Enter in the search field.
  void search_enter();
  /// A press on hit row `k`.
  void choose_hit(std::size_t k);

  // Context menu (erd_menu.cpp).
  /// Opens the menu for the object under a window point.
  void on_right(canvas::Pt window);
  /// Closes the menu and runs an entry's action; `value` is a chosen swatch.
  void run_menu(const MenuAct& act, std::optional<std::string> value = std::nullopt);
  /// Copies the export set as Mermaid or DBML.
  void copy_text(bool mermaid);
  // Inline editors (erd_inline.cpp).
  /// Opens the inline editor on a target, seeded; replaces an open one.
  void start_inline(EditTarget target);
  /// Closes the editor and applies its text.
  void commit_inline();
  /// The editor's box in canvas coordinates (x, y, width, text box height);
  /// none when it is closed or its target cannot be placed.
  std::optional<canvas::RectF> inline_place() const;
  /// The type suggestions (name, description) for the open type editor.
  std::vector<std::pair<std::string, std::string>> type_suggestions() const;
  /// The text a type suggestion completes to ("varchar(255)", "enum('a','b')").
  std::string type_completion(const std::string& name) const;
  /// The type editor's message for its text, if any.
  std::optional<std::string> inline_type_error() const;
  /// After a designer change: rebuild, tell the workspace, redraw.
  void after_edit();
  /// The one way an edit reaches a table's draft (by its shown name); does
  /// nothing outside designer mode.
  void with_design(const std::string& table, designer::Edit edit);
  /// Runs a staged drop at once, or on Production and safe-mode connections
  /// after the user confirms it ("Stage"); nothing once the tab is gone.
  void confirm_drop(std::string title, std::string body, std::function<void(ErdTab&)> action);
  /// Asks for a repaint.
  void refresh_view() {
    notify(app::tab_event::Changed{});
    redraw();
  }
  /// Asks the workspace to show a dialog.
  void show_modal(app::Modal modal) { notify(app::tab_event::ShowModal{std::move(modal)}); }
  /// A developer variable; none when unset.
  std::optional<std::string> dev_var(const char* name) const { return dev(name); }
  /// The connection's flags that make drops and applies ask first.
  bool production() const { return env_.production; }
  bool safe_mode() const { return env_.safe_mode; }
  /// Moves a table's stored position and colour, its group memberships and
  /// its place in the selection from one name to another.
  void rekey(const std::string& from, const std::string& to);
  /// Tells the user something through the workspace's notification.
  void toast(std::string text) { notify(app::tab_event::Toast{std::move(text)}); }

  // Designer edits started from the canvas; nothing outside designer mode.
  void designer_new_table(canvas::Pt world_point);
  void designer_add_column(const std::string& table);
  void designer_link(std::size_t source_table, std::size_t source_column, std::size_t target_table,
                     std::optional<std::size_t> target_column);
  void designer_drop_fk(const std::string& table, const std::string& constraint);
  /// The cached width of a text in a card text kind.
  float text_w(const std::string& text, std::uint8_t kind);

  /// One render's preparation: the layout pass when due, the deferred view
  /// requests, the animation step, the pending export and link; then the
  /// frame for the painter.
  canvas::Frame render(const theme::Ui& ui);
  /// Steps of render, each usable alone.
  void layout_pass();
  void deferred_view();
  void animate();
  void take_export();
  canvas::Frame frame(const theme::Ui& ui) const;

  /// The status line's text and hint.
  std::string status_text() const;
  std::string status_hint() const;

  /// Writes the state once more when the tab had a layout.
  void close();

 private:
  void loaded(std::uint64_t serial, Clock::time_point start, tavix_core::Result<CatalogPtr> result);
  void measure_cards();
  void notify(const app::TabEvent& event) {
    if (env_.send) env_.send(event);
  }
  void redraw() {
    if (env_.request_frame) env_.request_frame();
  }
  std::optional<std::set<std::size_t>> focus_members() const;
  Drag tables_drag(canvas::Pt world_point) const;
  void check_search();
  std::optional<std::string> dev(const char* name) const { return env_.env ? env_.env(name) : std::nullopt; }

  ErdTabEnv env_;
  std::uint64_t load_serial_ = 0;
  bool closed_ = false;
  /// Expires with the tab, for callbacks that may outlive it.
  std::shared_ptr<ErdTab*> self_ = std::make_shared<ErdTab*>(this);
};

}  // namespace tavix::erd
