#pragma once
// The modal being shown by the workspace, with the inputs made for it.

#include <QLineEdit>
#include <QPointer>

#include <vector>

#include "app/modal.hpp"

namespace tavix::app {

/// The modal being shown: the modal, its single-line inputs (Params: one
/// per parameter; Rename: one) and the raw flags of a Params modal.
struct ActiveModal {
  Modal modal;
  std::vector<QPointer<QLineEdit>> inputs;
  std::vector<bool> raw;
};

}  // namespace tavix::app
