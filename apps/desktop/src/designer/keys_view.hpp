#pragma once
// The Indexes and Foreign keys sections: a header, one row per object kept
// by id and updated in place, the selected object's detail panel under its
// row, and the empty-list text. Inputs are the view's, lent and handed back.

#include <QScrollArea>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "designer/model/designer.hpp"

class QLabel;
class QVBoxLayout;

namespace tavix_core {
struct Catalog;
}

namespace tavix::designer {

class DesignerView;

class KeysSection : public QWidget {
  Q_OBJECT
 public:
  enum class What : std::uint8_t { Indexes, ForeignKeys };
  KeysSection(DesignerView* view, What what, QWidget* parent);
  void sync();

 private:
  QWidget* make_row(std::uint32_t id);
  void update_row(QWidget* row, std::uint32_t id);
  QWidget* make_detail(std::uint32_t id);
  QString detail_signature(std::uint32_t id) const;

  DesignerView* view_;
  What what_;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_layout_ = nullptr;
  QLabel* empty_ = nullptr;
  std::map<std::uint32_t, QWidget*> rows_;
  QWidget* detail_ = nullptr;
  std::optional<std::uint32_t> detail_for_;
};

}  // namespace tavix::designer
