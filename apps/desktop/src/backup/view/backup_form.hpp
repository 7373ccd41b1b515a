/*
 * Declares a widget that shows the state of a BackupView and keeps hardly any of its own. The form
 * does not listen for changes of the view, so its owner must call sync() after each one. The
 * widget pointers are set while the form is constructed and belong to the Qt parent chain; the
 * accessors hand them out without giving up ownership.
 */
#pragma once
// The Back Up tab's form: what to back up, where it goes, the dump options
// and the card that schedules or starts the backup. Built once and synced
// from the view; the problem rows are rebuilt when the checks change.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "backup/model/backup_view.hpp"
#include "backup/render.hpp"
#include "widgets/elements.hpp"

class QGraphicsOpacityEffect;
class QLabel;

namespace tavix::backup {

class ConnPicker;
class PasswordRow;
class ScopeList;

class BackupFormView : public QWidget {
  Q_OBJECT
 public:
  explicit BackupFormView(BackupView& view, QWidget* parent = nullptr);
  void sync();

  ConnPicker* picker() const { return picker_; }
  PasswordRow* password() const { return password_; }
  ScopeList* scope() const { return scope_; }
  render::Line* estimate() const { return estimate_; }
  render::Line* blocker() const { return blocker_; }
  render::Line* folder() const { return folder_; }
  QWidget* folder_hint() const { return folder_hint_; }
  render::Primary* start() const { return start_; }
  render::Box* schedule() const { return schedule_; }
  double schedule_opacity() const;
  /// The status shown now: the hint, the problems column or the ready line.
  QWidget* status() const { return status_; }
  render::CheckBox* override_box() const { return override_; }

 private:
  // A chip and the test that tells whether the current options match it.
  struct Chip {
    widgets::Button* button;
    std::function<bool(const types::DumpOptions&)> selected;
  };
  // Inside this class the plain name Box means this struct, so the layout box has to be written
  // render::Box.
  struct Box {
    render::CheckBox* box;
    std::function<bool(const BackupForm&)> checked;
    std::function<bool(const BackupForm&)> enabled;
  };
  void build();
  render::Box* options_card();
  void chip_row(render::Box* card, const QString& label, const char* name, const std::vector<QString>& labels,
                const std::vector<std::function<bool(const types::DumpOptions&)>>& selected,
                const std::vector<std::function<void(types::DumpOptions&)>>& apply, bool rerun,
                const std::vector<QString>& ids = {});
  void box_row(render::Box* card, const QString& label, std::vector<Box> boxes,
               const std::vector<std::function<void(types::DumpOptions&)>>& toggles);
  void sync_status();

  // Not owned; it is used by every click handler and must outlive the form.
  BackupView& view_;
  render::Step* step1_ = nullptr;
  ConnPicker* picker_ = nullptr;
  widgets::Button* scope_chips_[3] = {};
  PasswordRow* password_ = nullptr;
  ScopeList* scope_ = nullptr;
  render::Line* folder_ = nullptr;
  QLabel* folder_hint_ = nullptr;
  render::Disclosure* options_header_ = nullptr;
  render::Box* options_ = nullptr;
  // Filled while building and never changed later; sync() walks both lists.
  std::vector<Chip> chips_;
  std::vector<Box> boxes_;
  render::Line* estimate_ = nullptr;
  render::Line* blocker_ = nullptr;
  render::Box* schedule_ = nullptr;
  QGraphicsOpacityEffect* schedule_opacity_ = nullptr;
  render::Primary* start_ = nullptr;
  render::Box* status_slot_ = nullptr;
  // Replaced by sync_status(), so a pointer from status() may dangle after the next sync.
  QWidget* status_ = nullptr;
  // The checks that the shown problem rows were built from, empty for the other kinds.
  std::optional<std::vector<preflight::Check>> status_checks_;
  // The FormStatus of the shown widget as a number; -1 means none was built yet and forces the
  // first build.
  int status_kind_ = -1;
  render::CheckBox* override_ = nullptr;
};

BackupFormView* render_backup_form(BackupView& view, QWidget* parent = nullptr);

}  // namespace tavix::backup
