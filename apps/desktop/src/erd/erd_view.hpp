#pragma once
// The diagram tab's widget: the work row with the body (error view, loading
// view or the canvas area with its status line) and the designer's review
// slot. It owns the ErdTab model and only draws it.

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/tab_event.hpp"
#include "erd/inline_view.hpp"
#include "erd/menu_view.hpp"
#include "erd/model/erd_tab.hpp"
#include "erd/toolbar_view.hpp"

namespace tavix_core {
class Session;
}

namespace tavix::erd {

class ErdView;
class SearchList;
class ReviewPanel;
class FkPopover;

/// The canvas: its paintEvent records the bounds, runs the tab's render and
/// paints the frame; its pointer, wheel and pinch events go to the tab in
/// window coordinates.
class ErdCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit ErdCanvas(ErdView* view);
  /// Schedules a repaint at frame rate while shown (animations).
  void request_frame();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ErdView* view_;
  QTimer frame_;
  /// The zoom of the last frame; an animation moves it between inputs.
  float painted_zoom_ = 0;
};

/// What a diagram view is opened with.
struct ErdViewInit {
  std::shared_ptr<tavix_core::Session> session;
  std::string profile_id;
  std::string schema;
  std::optional<std::string> focus;
  std::map<std::string, TableStat> table_stats;
  /// Developer variables (none in builds without the hooks).
  std::function<std::optional<std::string>(const char*)> env;
  /// The connection is read-only (also when the session's profile says so).
  bool read_only = false;
  /// The developer auto-connect's connection: the designer hooks act here only.
  bool dev_connection = false;
  /// Replaces the catalog load (tests); empty: the session's catalog.
  std::function<void(bool, std::function<void(tavix_core::Result<CatalogPtr>)>)> load;
};

class ErdView : public QWidget {
  Q_OBJECT
 public:
  /// Reads the stored state and starts the catalog load.
  ErdView(ErdViewInit init, QWidget* parent = nullptr);
  ~ErdView() override;

  ErdTab& tab() { return *tab_; }
  const ErdTab& tab() const { return *tab_; }
  /// Brings the widgets up to date with the model.
  void sync();

  QLabel* status_label() const { return status_; }
  QLabel* hint_label() const { return hint_; }
  QLabel* error_label() const { return error_text_; }
  QLabel* loading_label() const { return loading_text_; }
  QStackedWidget* body() const { return body_; }
  ErdCanvas* canvas() const { return canvas_; }
  QLineEdit* search_field() const { return search_; }
  ErdToolbar* toolbar() const { return toolbar_; }
  QLineEdit* filter_field() const { return filter_; }
  SearchList* search_list() const { return hits_; }
  /// The open context menu's widget, if any.
  MenuView* menu_view() const { return menu_view_; }
  /// The open inline editor's widget, if any.
  InlineView* inline_view() const { return inline_view_; }
  /// After an input handler: keyboard focus, field texts, hit list, cursor
  /// and a repaint, as the model now wants them.
  void after_input();
  /// Builds the SVG now, asks where to save it without a path, and writes
  /// it (as PNG when `png`) in the background; a toast tells the outcome.
  void start_export(std::optional<std::string> path, bool png);

 Q_SIGNALS:
  void tab_event(const tavix::app::TabEvent& event);

 private:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool field_key(QLineEdit* field, QKeyEvent* event);
  void sync_menu();
  void sync_inline();
  /// Gives the open editor's field the keys, its text selected.
  void focus_inline();
  void sync_designer();

  void build();
  QWidget* build_toolbar();
  void on_event(const app::TabEvent& event);

  std::unique_ptr<ErdTab> tab_;
  QStackedWidget* body_ = nullptr;
  QWidget* error_view_ = nullptr;
  QLabel* error_text_ = nullptr;
  QWidget* loading_view_ = nullptr;
  QLabel* loading_text_ = nullptr;
  QWidget* area_ = nullptr;
  ErdCanvas* canvas_ = nullptr;
  QWidget* status_box_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* hint_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLineEdit* filter_ = nullptr;
  SearchList* hits_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QPointer<ReviewPanel> review_;
  QPointer<FkPopover> popover_;
  std::uint64_t popover_serial_ = 0;
  QPointer<MenuView> menu_view_;
  ErdToolbar* toolbar_ = nullptr;
  QPointer<InlineView> inline_view_;
  std::uint64_t menu_shown_ = 0;
  std::function<std::optional<std::string>(const char*)> dev_env_;
  bool read_only_ = false;
};

}  // namespace tavix::erd
