#pragma once
// The bar over a grid with staged edits: "{n} change(s)" and a flexible
// spacer; the owner appends its buttons (Preview SQL, Discard, Commit) to the
// returned row's layout.

#include <QWidget>

#include <cstddef>

namespace tavix::table {

/// A new row 40 high; its layout is a QHBoxLayout.
QWidget* edit_bar(std::size_t count, QWidget* parent = nullptr);

}  // namespace tavix::table
