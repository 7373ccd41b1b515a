#pragma once
// The Qt item model over an ObjectTree's rows: no copy of the objects.

#include <QAbstractListModel>

#include "sidebar/model/tree.hpp"

namespace tavix::sidebar {

class TreeModel : public QAbstractListModel {
  Q_OBJECT
 public:
  /// Extra roles: the row's depth, its kind, and the secondary text.
  enum Role { DepthRole = Qt::UserRole + 1, KindRole, DetailRole };

  explicit TreeModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  ObjectTree& tree() { return tree_; }
  const ObjectTree& tree() const { return tree_; }
  /// Rebuilds the rows and tells the views.
  void rebuild(std::string_view filter, const std::set<std::string>& collapsed, bool loading);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  ObjectTree tree_;
};

}  // namespace tavix::sidebar
