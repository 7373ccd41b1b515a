#pragma once
// The "Dump to SQL File" dialog's widget, synced from its DumpDialog model.
// Destroying it while a dump runs stops the dump, which then removes its
// partial file.

#include <QWidget>

#include <memory>

#include "dump_dialog/model/dump_model.hpp"

class QLabel;
class QVBoxLayout;

namespace tavix_core {
class Session;
}

namespace tavix::widgets {
class Button;
class CheckRow;
class ProgressTrack;
class Ticks;
}  // namespace tavix::widgets

namespace tavix::dump_dialog {

class DumpDialogView : public QWidget {
  Q_OBJECT
 public:
  DumpDialogView(DumpDialog model, std::shared_ptr<tavix_core::Session> session, widgets::Ticks& ticks,
                 QWidget* parent = nullptr);
  ~DumpDialogView() override;

  DumpDialog& model() { return model_; }
  /// Save… and Enter.
  void start();
  void sync();

 private:
  void rebuild_options();

  DumpDialog model_;
  std::shared_ptr<tavix_core::Session> session_;
  widgets::Ticks& ticks_;
  QVBoxLayout* options_;
  QWidget* job_panel_;
  widgets::ProgressTrack* track_;
  QLabel* job_text_;
  QLabel* job_note_;
  widgets::Button* reveal_;
  widgets::Button* stop_;
  widgets::Button* save_;
};

/// The dialog for a whole database or one object of it; the opener shows it
/// in a modal 560 px wide.
DumpDialogView* make_dump_dialog(std::shared_ptr<tavix_core::Session> session, std::string database,
                                 std::optional<std::string> table, QWidget* parent = nullptr);

}  // namespace tavix::dump_dialog
