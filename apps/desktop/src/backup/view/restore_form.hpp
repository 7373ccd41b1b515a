#pragma once
// The Restore tab's form: three numbered cards (the backup, the target,
// the restore) with the Options block between the second and the third.
// Built once; `sync` sets texts and states in place and rebuilds only the
// regions whose structure changed: the dump cards, the databases of the
// dump, the badge, the warnings, the readiness rows and the start button.
// The three text inputs keep their widgets (and focus) across syncs.

#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backup/model/backup_view.hpp"
#include "backup/view/restore_look.hpp"

class QLineEdit;

namespace tavix::widgets {
class Button;
}

namespace tavix::backup {

class ConnPicker;
class FileChecks;
class PasswordRow;
class RestoreOptionsBlock;

namespace render {
class Box;
class CheckBox;
class Line;
class Primary;
class ReadyLine;
class Step;
}  // namespace render

class RestoreFormView : public QWidget {
  Q_OBJECT
 public:
  RestoreFormView(BackupView& view, FileChecks& files, QWidget* parent = nullptr);
  void sync();

  QLineEdit* name_input() const { return name_; }
  QLineEdit* confirm_input() const { return confirm_; }
  QLineEdit* unlock_input() const { return unlock_; }
  render::Primary* start() const { return start_; }
  render::Line* status() const { return status_; }
  /// The badge shown, if any.
  const std::optional<Badge>& badge() const { return badge_shown_; }

 private:
  struct Card {
    std::optional<std::filesystem::path> path;  // none for the opened dump's own card
    std::string title;
    std::string subtitle;
    std::optional<std::uint64_t> bytes;
    bool complete = false;
    bool current = false;
    friend bool operator==(const Card&, const Card&) = default;
  };
  struct Readiness {
    std::optional<std::string> error;
    std::vector<tavix_core::backup::preflight::Check> checks;
    bool fixing = false;
    friend bool operator==(const Readiness&, const Readiness&) = default;
  };
  void build_step1();
  void build_step2();
  void build_step3();
  std::vector<Card> cards() const;
  void sync_step1();
  void sync_step2(const std::optional<tavix_core::backup::safety::Verdict>& verdict, const RestoreLook& look);
  void sync_step3(const RestoreLook& look);

  BackupView& view_;
  FileChecks& files_;

  render::Box* step1_ = nullptr;
  render::Step* step1_head_ = nullptr;
  QWidget* cards_ = nullptr;
  std::vector<Card> cards_shown_;
  QWidget* no_dumps_ = nullptr;
  render::ReadyLine* inspecting_ = nullptr;
  QWidget* dump_error_ = nullptr;
  std::optional<std::string> dump_error_shown_;
  QWidget* summary_ = nullptr;
  render::Line* summary_text_ = nullptr;
  QWidget* details_ = nullptr;
  std::optional<std::filesystem::path> details_for_;
  std::vector<render::CheckBox*> details_rows_;
  QWidget* locked_[2] = {};

  render::Box* step2_ = nullptr;
  render::Step* step2_head_ = nullptr;
  ConnPicker* picker_ = nullptr;
  PasswordRow* password_ = nullptr;
  QLineEdit* name_ = nullptr;
  render::Line* original_names_ = nullptr;
  QWidget* badge_holder_ = nullptr;
  std::optional<Badge> badge_shown_;
  QWidget* existing_ = nullptr;
  render::Line* existing_text_ = nullptr;
  widgets::Button* modes_[3] = {};
  QWidget* confirm_row_ = nullptr;
  QLineEdit* confirm_ = nullptr;
  QWidget* confirmed_ = nullptr;
  render::Line* confirm_hint_ = nullptr;
  QWidget* lock_row_ = nullptr;
  QWidget* lock_icon_ = nullptr;
  std::optional<LockRow> lock_shown_;
  QLineEdit* unlock_ = nullptr;
  render::Line* lock_text_ = nullptr;
  QWidget* warnings_ = nullptr;
  std::vector<std::pair<std::string, NoticeLook>> warnings_shown_;
  render::CheckBox* incomplete_ = nullptr;

  RestoreOptionsBlock* options_ = nullptr;

  render::Box* step3_ = nullptr;
  render::Line* estimate_ = nullptr;
  render::Line* status_ = nullptr;
  QWidget* start_holder_ = nullptr;
  render::Primary* start_ = nullptr;
  std::tuple<std::string, std::string, bool> start_shown_;
  QWidget* readiness_ = nullptr;
  std::optional<Readiness> readiness_shown_;
  render::ReadyLine* ready_ = nullptr;
  render::CheckBox* override_ = nullptr;
};

}  // namespace tavix::backup
