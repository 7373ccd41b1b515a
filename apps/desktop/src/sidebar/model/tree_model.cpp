/*
 * Answers a Qt view's questions straight from the tree's current rows, formatting text on demand.
 * Rows change through a full model reset, so a view has to set its current row again after each
 * rebuild.
 */
#include "sidebar/model/tree_model.hpp"

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"

namespace tavix::sidebar {

void TreeModel::rebuild(std::string_view filter, const std::set<std::string>& collapsed, bool loading) {
  // The reset must enclose the build, since views may not keep indices into rows that are being
  // replaced.
  beginResetModel();
  tree_.build(filter, collapsed, loading);
  endResetModel();
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has children, and indentation comes from DepthRole.
  return parent.isValid() ? 0 : static_cast<int>(tree_.rows().size());
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TreeRow& row = tree_.rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(tree_.label(row));
    case DepthRole:
      return row.depth;
    case KindRole:
      return static_cast<int>(row.kind);
    case DetailRole:
      // Headers show the count left by the filter.
      if (row.kind == TreeRow::Kind::Group || row.kind == TreeRow::Kind::Schema) return QString::number(row.count);
      // Row estimates of tables; views have none.
      if (row.kind == TreeRow::Kind::Object && row.group == TreeGroup::Tables)
        return QString::fromStdString(tavix_core::fmt::compact(tree_.objects()->tables[row.index].rows));
      return {};
    case Qt::ToolTipRole:
      // Relies on Tables and Views being the first two groups; both index into the tables list.
      if (row.kind == TreeRow::Kind::Object && row.group <= TreeGroup::Views) {
        const auto& t = tree_.objects()->tables[row.index];
        return QString::fromStdString(fmt::format("{} · ~{} rows · data {} · indexes {}", tree_.label(row),
                                                  tavix_core::fmt::count(t.rows), tavix_core::fmt::bytes(t.data_bytes),
                                                  tavix_core::fmt::bytes(t.index_bytes)));
      }
      return {};
    default:
      return {};
  }
}

}  // namespace tavix::sidebar
