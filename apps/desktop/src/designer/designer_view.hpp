#pragma once
// The table designer's view: owns the model, one text input per field key,
// the SQL preview editor and the load and apply tasks; draws the loading,
// error or editor screen with the toolbar, the section body, the issues
// panel, the status line, the SQL preview and the confirmation overlay.
// Built once; `sync` brings it up to date and keeps every input, so the
// focused one keeps focus and caret. UI thread.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "designer/model/designer.hpp"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace tavix_core {
class Session;
struct Catalog;
}  // namespace tavix_core

namespace tavix::widgets {
class Button;
class Chip;
class CodeEditor;
}  // namespace tavix::widgets

namespace tavix::designer {

class Pick;
class Ring;
class ColumnsSection;
class KeysSection;
class OptionsSection;

using LoadOutcome = tavix_core::Result<ddl::Loaded>;

/// What a designer view is made with.
struct DesignerInit {
  std::shared_ptr<tavix_core::Session> session;
  /// The profile and server version text when there is no session.
  tavix_core::config::ConnectionConfig profile;
  std::string version;
  std::string database;
  std::string table;
  /// The developer hooks, run on the model after each load; the apply run
  /// they start, if any. Empty: none.
  std::function<std::optional<ApplyRun>(Designer&)> dev_hooks;
  /// Stand-ins for the tasks; empty runs the real ones on the session.
  std::function<void(std::function<void(LoadOutcome)>)> load;
  std::function<void(ApplyRun, std::function<void(tavix_core::Result<ApplyOutcome>)>)> apply;
  std::function<void(std::string, std::function<void(tavix_core::Result<std::shared_ptr<const tavix_core::Catalog>>)>)>
      load_catalog;
};

class DesignerView : public QWidget {
  Q_OBJECT
 public:
  explicit DesignerView(DesignerInit init, QWidget* parent = nullptr);
  ~DesignerView() override;

  Designer& model() { return model_; }
  const Designer& model() const { return model_; }

  /// The input of a field, made on first use from the draft's text; the
  /// placeholder is set only then. Typed text edits the draft; text set by
  /// the program does not.
  QLineEdit* input(const Key& key, const QString& placeholder);
  /// The input of a key if one exists.
  QLineEdit* existing_input(const Key& key) const;

  /// An input a row or panel held goes back to the view, hidden.
  void reclaim(QLineEdit* input);
  /// Every input placed under `root` goes back to the view.
  void reclaim_from(QWidget* root);

  /// The page of the body that shows a section.
  QWidget* section_page(Section section) const;
  widgets::CodeEditor* sql_editor() const { return sql_editor_; }
  ColumnsSection* columns_section() const { return columns_; }

  /// The catalog of another database (MySQL keys into it), loaded once on
  /// first ask; null until it arrives, and after a failed load.
  const tavix_core::Catalog* other_catalog(const std::string& database);

  /// Asks for one sync on the next turn of the event loop.
  void notify();
  /// Brings the view up to date with the model.
  void sync();

  /// The Apply button, the confirmation's run button.
  void request_apply();
  void confirm_run();

 Q_SIGNALS:
  void designer_event(const tavix::designer::DesignerEvent& event);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void build_toolbar(QVBoxLayout* column);
  void build_frame(QVBoxLayout* column);
  void start_load();
  void start_apply(std::optional<ApplyRun> run);
  void loaded(LoadOutcome outcome);
  void drop_inputs();
  void sync_toolbar();
  void fit_toolbar();
  void sync_issues();
  void sync_status();
  void sync_sql();
  void sync_confirm();

  DesignerInit init_;
  Designer model_;
  std::unordered_map<Key, QPointer<QLineEdit>, KeyHash> inputs_;
  bool notify_pending_ = false;
  bool closing_ = false;

  QStackedWidget* screens_ = nullptr;
  QLabel* error_text_ = nullptr;
  QWidget* editor_ = nullptr;
  // Toolbar.
  QWidget* new_table_ = nullptr;
  QWidget* name_box_ = nullptr;
  Ring* name_ring_ = nullptr;
  QPointer<QLineEdit> name_input_;
  widgets::Button* seg_[4] = {};
  widgets::Button* add_col_ = nullptr;
  Pick* add_idx_ = nullptr;
  widgets::Button* add_fk_ = nullptr;
  widgets::Chip* errors_ = nullptr;
  widgets::Chip* warnings_ = nullptr;
  widgets::Chip* read_only_ = nullptr;
  QLabel* server_ = nullptr;
  widgets::Button* sql_toggle_ = nullptr;
  widgets::Button* discard_ = nullptr;
  widgets::Button* apply_ = nullptr;
  // Frame.
  QStackedWidget* body_ = nullptr;
  QWidget* issues_ = nullptr;
  QWidget* status_ = nullptr;
  QWidget* sql_panel_ = nullptr;
  QLabel* sql_count_ = nullptr;
  QVBoxLayout* sql_body_ = nullptr;
  widgets::CodeEditor* sql_editor_ = nullptr;
  QWidget* overlay_ = nullptr;
  ColumnsSection* columns_ = nullptr;
  OptionsSection* options_ = nullptr;
  KeysSection* indexes_ = nullptr;
  KeysSection* fks_ = nullptr;
  std::map<std::string, std::shared_ptr<const tavix_core::Catalog>> other_catalogs_;
};

}  // namespace tavix::designer
