#pragma once
// The preflight problems of a form: one row per warning or blocking check,
// with a fix button on the restore side for the checks that offer one.

#include <QWidget>

#include <functional>
#include <vector>

#include "tavix/backup/preflight.hpp"

namespace tavix::backup {

/// The rows of the checks at level 2 and 3, in their order. A fix button
/// carries "fix-{position in checks}"; while `fixing`, local_infile's button
/// is a spinner. `on_fix` gets the check's position.
std::vector<QWidget*> problems(bool fixing, const std::vector<tavix_core::backup::preflight::Check>& checks,
                               bool restore_side, const std::function<void(std::size_t)>& on_fix,
                               QWidget* parent = nullptr);

}  // namespace tavix::backup
