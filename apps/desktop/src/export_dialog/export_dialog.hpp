#pragma once
// The export dialog's widget: header, options panel, preview, job line and
// footer, synced from its ExportDialog model after every change.

#include <QWidget>

#include <memory>

#include "export_dialog/model/export_model.hpp"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tavix::widgets {
class Button;
class CodeEditor;
class ProgressTrack;
class Ticks;
}  // namespace tavix::widgets

namespace tavix::grid::export_dialog {

class ExportDialogView : public QWidget {
  Q_OBJECT
 public:
  ExportDialogView(ExportDialog model, widgets::Ticks& ticks, QWidget* parent = nullptr);

  ExportDialog& model() { return model_; }
  /// Modal width: 980, or 860 for "Copy as SQL".
  int modal_width() const;

  /// The Copy button and Enter.
  void copy();
  /// The Save… button.
  void save();
  /// Redraws everything from the model.
  void sync();

 private:
  void changed();
  void fetch_ddl_if_needed();
  void input_changed();
  void rebuild_options();
  /// Status, preview, footer and job line.
  void sync_preview();
  void sync_job();
  QWidget* build_header();
  QWidget* build_footer();
  QWidget* build_job_line();

  // The option panel's pieces (options_panel.cpp).
  QWidget* option_row(const QString& label, QWidget* control);
  QWidget* kind_row();
  QWidget* scope_row();
  void format_rows(QVBoxLayout* panel);
  QWidget* columns_panel();
  QWidget* switch_row(const QString& id, const QString& label, bool checked, std::function<bool()> effect);
  template <class Effect>
  QWidget* segments(std::string_view id, const std::vector<std::pair<QString, bool>>& items, Effect effect);

  ExportDialog model_;
  widgets::Ticks& ticks_;
  bool ddl_fetching_ = false;
  bool columns_fetching_ = false;
  QLineEdit* name_input_;
  QLineEdit* null_input_;
  QLineEdit* limit_input_;
  QScrollArea* options_;
  QWidget* panel_ = nullptr;
  QLabel* status_;
  widgets::CodeEditor* preview_;
  QWidget* job_line_;
  widgets::ProgressTrack* track_;
  QLabel* job_text_;
  widgets::Button* job_stop_;
  widgets::Button* job_reveal_;
  QLabel* hint_;
  widgets::Button* save_;
  widgets::Button* copy_;
};

/// The dialog for a request, with the remembered options; the opener shows
/// it in a modal `modal_width()` wide.
ExportDialogView* make_export_dialog(ExportRequest request, QWidget* parent = nullptr);

}  // namespace tavix::grid::export_dialog
