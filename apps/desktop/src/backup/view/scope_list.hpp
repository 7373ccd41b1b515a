#pragma once
// The Back Up form's scope area: the whole-server notice, the databases list
// with its search and "Select all", or the tables of one database. Built once;
// the rows are rebuilt only when the visible list changes, the search input
// is kept across syncs.

#include <QScrollArea>
#include <QWidget>

#include <string>
#include <vector>

#include "backup/model/backup_view.hpp"
#include "backup/render.hpp"
#include "widgets/elements.hpp"

class QLineEdit;

namespace tavix::backup {

class Dropdown;

/// One row of the databases or tables list: "sch-{i}" or "tbl-{i}".
class ScopeRow : public render::Box {
  Q_OBJECT
 public:
  ScopeRow(const QString& id, const QString& name, const QString& detail, const QString& size,
           const QString& engine_badge, QWidget* parent = nullptr);
  void set_chosen(bool on);
  bool chosen() const { return chosen_; }
  const QString& name() const { return name_; }
  /// The engine badge, or null.
  QWidget* badge() const { return badge_; }
  render::Line* detail() const { return detail_; }

 private:
  QString name_;
  bool chosen_ = false;
  render::Box* box_;
  QWidget* mark_;
  QWidget* badge_ = nullptr;
  render::Line* detail_;
};

class ScopeList : public QWidget {
  Q_OBJECT
 public:
  explicit ScopeList(BackupView& view, QWidget* parent = nullptr);
  void sync();

  QLineEdit* search() const { return search_; }
  widgets::Button* select_all() const { return all_; }
  Dropdown* schema_button() const { return schema_; }
  /// The rows drawn now, in order.
  const std::vector<ScopeRow*>& rows() const { return rows_; }
  QWidget* list_box() const { return list_; }
  /// The notice or the busy line shown instead of the lists, or null.
  QWidget* message() const { return message_; }

 private:
  void clear_rows();

  BackupView& view_;
  QWidget* message_ = nullptr;
  std::string message_key_;
  QWidget* search_row_;
  Dropdown* schema_;
  QLineEdit* search_;
  QWidget* spinner_;
  widgets::Button* all_;
  bool all_clears_ = false;
  QScrollArea* list_;
  render::Box* list_body_;
  std::vector<ScopeRow*> rows_;
  std::string rows_key_;  // kind and names of the rows drawn
};

ScopeList* render_scope_list(BackupView& view, QWidget* parent = nullptr);

}  // namespace tavix::backup
