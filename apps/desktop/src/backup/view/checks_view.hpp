#pragma once
// The verification block of a finished job: the "checks-h" header with its
// summary and badge, and under it the painted table "checks" of up to 1000
// rows, differing tables first. The rows are painted, never widgets.

#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/model/job_facts.hpp"
#include "backup/render.hpp"
#include "backup/view/panel_frame.hpp"
#include "widgets/elements.hpp"

namespace tavix::backup {

class ChecksTable : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kMaxHeight = 264;
  static constexpr int kHeaderHeight = 26;
  static constexpr int kRowHeight = 28;

  explicit ChecksTable(QWidget* parent = nullptr);
  /// The rows in `order` of `checks`.
  void set_rows(const std::vector<tavix_core::backup::types::TableCheck>& checks, const std::vector<std::size_t>& order,
                bool restore);
  std::size_t size() const { return rows_.size(); }
  const tavix_core::backup::types::TableCheck& row(std::size_t i) const { return rows_[i]; }
  /// The row under a viewport point, or -1 (the header is no row).
  int row_at(QPoint point) const;
  /// "chk-{i}" for a row, empty elsewhere.
  QString id_at(QPoint point) const;
  /// The texts of a row's count cells: dump rows ("?" unknown), restored ("—").
  static QString dump_cell(const tavix_core::backup::types::TableCheck& c);
  static QString restored_cell(const tavix_core::backup::types::TableCheck& c);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void relayout();
  std::vector<tavix_core::backup::types::TableCheck> rows_;
  bool restore_ = false;
  PanelFrame frame_;
};

/// The block: the disclosure, the badge and, when open, the table.
class ChecksBlock : public QWidget {
  Q_OBJECT
 public:
  /// The title says "Verification" for a restore, "Contents" for a backup.
  ChecksBlock(bool restore, std::function<void()> on_header, QWidget* parent = nullptr);
  void sync(const std::vector<tavix_core::backup::types::TableCheck>& checks, bool checks_open);
  bool restore() const { return restore_; }

  render::Disclosure* header() const { return header_; }
  widgets::Chip* badge() const { return badge_; }
  ChecksTable* table() const { return table_; }

 private:
  render::Box* row_;
  render::Disclosure* header_;
  widgets::Chip* badge_ = nullptr;
  std::optional<std::pair<std::string, theme::PaletteEntry>> badge_shown_;
  bool restore_;
  ChecksTable* table_;
  std::vector<tavix_core::backup::types::TableCheck> shown_;
  bool filled_ = false;
};

}  // namespace tavix::backup
