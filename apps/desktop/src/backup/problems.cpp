/*
 * Turns preflight checks into widget rows of icon, title with detail, and an optional fix control.
 * The rows are only built here: the caller lays them out, and owns them when parent is null.
 * Clicks go back through on_fix.
 */
#include "backup/problems.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "backup/render.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widgets.hpp"

namespace tavix::backup {

namespace pf = tavix_core::backup::preflight;
using E = theme::PaletteEntry;

namespace {

QString fix_label(pf::CheckFix fix) {
  switch (fix) {
    case pf::CheckFix::EnableLocalInfile:
      return "Enable local_infile";
    case pf::CheckFix::IgnoreVersion:
      return "Ignore version";
    case pf::CheckFix::KeepBinlog:
      return "Keep binlog on";
  }
  // Reached only by a value outside the cases above; the button would then have no text.
  return {};
}

}  // namespace

std::vector<QWidget*> problems(bool fixing, const std::vector<pf::Check>& checks, bool restore_side,
                               const std::function<void(std::size_t)>& on_fix, QWidget* parent) {
  std::vector<QWidget*> rows;
  // Names and callbacks use the position in checks, not in the result: levels 1, 3, 2 give two
  // rows, "problem-1" and "problem-2".
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const pf::Check& c = checks[i];
    if (c.level < 2) continue;
    widgets::Look look;
    look.gap = 10;
    look.pad_y = 4;
    auto* row = new render::Box(true, look, parent);
    row->setObjectName(widgets::element_id("problem", i));
    row->box_layout()->setAlignment(Qt::AlignTop);
    auto* icon_wrap = new render::Box(false, widgets::Look{});
    icon_wrap->box_layout()->setContentsMargins(0, 2, 0, 0);
    icon_wrap->add(
        widgets::icon(c.level >= 3 ? "circle-x" : "triangle-alert", c.level >= 3 ? E::Danger : E::Warning, 14));
    row->add(icon_wrap);
    widgets::Look col_look;
    col_look.gap = 1;
    auto* col = new render::Box(false, col_look);
    col->add(new render::Line(QString::fromStdString(c.title), 12.5f, E::Text, 500));
    col->add(render::hint(QString::fromStdString(c.detail)));
    col->setMinimumWidth(0);
    row->add(col, true);
    if (restore_side && c.fix) {
      // Only the local_infile fix turns into a spinner; other fixes keep their button while one is
      // running.
      if (*c.fix == pf::CheckFix::EnableLocalInfile && fixing) {
        auto* spin = new widgets::Spinner(E::Accent, 16);
        spin->setObjectName(widgets::element_id("fixing", i));
        row->add(spin);
      } else {
        auto* b = new QPushButton(fix_label(*c.fix));
        b->setObjectName(widgets::element_id("fix", i));
        b->setFixedHeight(30);
        b->setCursor(Qt::PointingHandCursor);
        // The callback is copied into the connection because the reference passed in may be gone
        // by the time of the click. The button is the context object, so the connection ends with
        // it.
        QObject::connect(b, &QPushButton::clicked, b, [on_fix, i] {
          if (on_fix) on_fix(i);
        });
        row->add(b);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tavix::backup
