// The selected column's detail panel.

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "designer/bits.hpp"
#include "designer/columns_view.hpp"
#include "designer/controls.hpp"
#include "designer/designer_view.hpp"
#include "designer/model/column_rules.hpp"
#include "designer/model/frame.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {

using theme::PaletteEntry;
using F = ddl::IssueField;

namespace {}  // namespace

// Builds the panel from the model as it stands now: texts, check states and issues are read once,
// so a later model change needs a new panel. The slots outlive this call and capture view and id
// by value, not `column`, `d` or the by-reference helper lambdas, which must be used only while
// building.
QWidget* column_detail(DesignerView* view, const ddl::ColumnDef& column, QWidget* parent) {
  const Designer& d = view->model();
  const std::uint32_t id = column.id;
  const auto gates = gates_for(d.meta.server);
  const ddl::TypeSpec* spec = d.dialect->type_spec(column.ty.name);
  // A type name unknown to the dialect has no spec. Family Other then leaves out the charset,
  // collation and ZEROFILL controls, and the description label stays empty.
  const ddl::Family family = spec ? spec->family : ddl::Family::Other;
  const ddl::IssueTarget target{ddl::IssueTarget::Kind::Column, id};
  auto issue = [&](F field) { return field_issue(d.issues, target, field); };
  auto pid = [id](const char* name) { return widgets::element_id(name, id); };
  QPointer<QObject> guard(view);
  // Wraps a model edit into a slot that applies it and then syncs the view. The order matters, as
  // sync has to see the edited model.
  auto redo = [view](auto f) {
    return [view, f] {
      f(view->model());
      view->sync();
    };
  };

  auto* panel = new DetailPanel(parent);
  panel->setObjectName(pid("d-detail"));
  auto* column_l = new QVBoxLayout(panel);
  column_l->setContentsMargins(40, 10, 12, 10);
  column_l->setSpacing(8);
  // Appends a captioned row to the panel and returns its layout for the caller to fill. Rows
  // appear in the order of the calls, and the fixed 104 px caption makes their contents start at
  // the same x.
  auto labelled = [&](const QString& label, int gap) {
    auto* row = new QWidget(panel);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(gap);
    auto* cell = plain_label(label, 12, PaletteEntry::TextMuted, row);
    cell->setFixedWidth(104);
    l->addWidget(cell);
    column_l->addWidget(row);
    return l;
  };
  // The wrapper and the check box are created without a parent; adding them to layouts gives them
  // one, and with it an owner.
  auto boxed = [&](QHBoxLayout* l, Check* box, const QString& caption) {
    auto* w = new QWidget;
    auto* bl = new QHBoxLayout(w);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(6);
    bl->addWidget(box);
    bl->addWidget(plain_label(caption, 12, PaletteEntry::Text, w));
    l->addWidget(w);
  };

  auto* type = labelled("Type", 8);
  auto* sql = new QLabel(qs(d.dialect->type_sql(column.ty)), panel);
  sql->setTextFormat(Qt::PlainText);
  QFont mono("DejaVu Sans Mono");
  mono.setPixelSize(12);
  sql->setFont(mono);
  QPalette pal = sql->palette();
  pal.setColor(QPalette::WindowText, color(PaletteEntry::SqlKeyword));
  sql->setPalette(pal);
  type->addWidget(sql);
  type->addWidget(plain_label(spec ? qs(std::string(spec->description)) : QString(), 12, PaletteEntry::TextDim, panel));
  type->addStretch(1);

  const bool text_family =
      family == ddl::Family::String || family == ddl::Family::Text || family == ddl::Family::EnumSet;
  // Both conditions are needed: the type must hold text, and the server must belong to the MySQL
  // family.
  if (text_family && gates.mysql_family) {
    const CharsetChoices choices = charset_choices(d, column);
    auto* cs_row = labelled("Charset", 8);
    auto* cs = new Pick(
        pid("d-cs"), {}, {}, {}, guard,
        [view, id](const std::string& v) {
          set_charset(view->model(), id, v);
          view->sync();
        },
        170, panel);
    cs->set_empty_label("table default");
    cs->set_choices(column.charset, choices.charsets, column.charset);
    cs_row->addWidget(new Ring(pid("r-cs"), cs, issue(F::Charset), panel));
    if (!choices.note.empty()) cs_row->addWidget(plain_label(qs(choices.note), 11, PaletteEntry::TextDim, panel));
    cs_row->addStretch(1);
    auto* co_row = labelled("Collation", 8);
    auto* co = new Pick(
        pid("d-co"), {}, {}, {}, guard,
        [view, id](const std::string& v) {
          set_collation(view->model(), id, v);
          view->sync();
        },
        220, panel);
    co->set_choices(column.collation, choices.collations, column.collation);
    co_row->addWidget(new Ring(pid("r-co"), co, issue(F::Collation), panel));
    co_row->addStretch(1);
  }

  if (spec && spec->kind == ddl::ParamKind::Values) {
    auto* values = labelled(column.ty.name == "SET" ? "Set values" : "Enum values", 8);
    // The row's value input is the field; this one mirrors it.
    auto* mirror = new QLineEdit(qs(d.model_text(Key{KeyKind::ColumnValues, id})), panel);
    mirror->setObjectName(pid("d-vals"));
    mirror->setFixedHeight(30);
    // textEdited fires for typing but not for setText, so text set by code does not come back
    // through this slot. The model is edited first, then the row's input, if there is one, gets
    // the same text, and sync runs last, when both agree.
    QObject::connect(mirror, &QLineEdit::textEdited, view, [view, id](const QString& t) {
      view->model().edit(Key{KeyKind::ColumnValues, id}, t.toStdString());
      if (auto* in = view->existing_input(Key{KeyKind::ColumnValues, id})) in->setText(t);
      view->sync();
    });
    values->addWidget(new Ring(pid("r-val2"), mirror, issue(F::Values), panel), 1);
  }

  auto* options = labelled("Options", 14);
  if (gates.mysql_family && (column.ty.name == "DATETIME" || column.ty.name == "TIMESTAMP")) {
    auto* box = new Check(pid("d-onupd"), column.on_update_now, true);
    QObject::connect(box, &Check::clicked, view, redo([id](Designer& m) { toggle_on_update(m, id); }));
    boxed(options, box, "ON UPDATE CURRENT_TIMESTAMP");
  }
  if (gates.mysql_family &&
      (family == ddl::Family::Integer || family == ddl::Family::FixedPoint || family == ddl::Family::FloatingPoint)) {
    auto* box = new Check(pid("d-zf"), column.ty.zerofill, true);
    QObject::connect(box, &Check::clicked, view, redo([id](Designer& m) { toggle_zerofill(m, id); }));
    boxed(options, box, "ZEROFILL");
  }
  if (gates.invisible) {
    auto* box = new Check(pid("d-inv"), column.invisible, true);
    QObject::connect(box, &Check::clicked, view, redo([id](Designer& m) { toggle_invisible(m, id); }));
    boxed(options, box, "Invisible");
  }
  if (gates.generated) {
    auto* box = new Check(pid("d-gen"), column.generated.has_value(), true);
    QObject::connect(box, &Check::clicked, view, redo([id](Designer& m) { toggle_generated(m, id); }));
    boxed(options, box, "Generated");
  }
  options->addStretch(1);

  // Present only while the column is generated, so ticking "Generated" above shows this row once
  // the panel is built again.
  if (column.generated) {
    auto* expr = labelled("Expression", 8);
    // The input comes from the view under its key, not from this panel. Its width limits are set
    // again here so that it can stretch, whatever limits it had before.
    QLineEdit* input = view->input(Key{KeyKind::ColumnGenerated, id}, "expression, e.g. `price` * `qty`");
    input->setFixedHeight(30);
    input->setMinimumWidth(120);
    input->setMaximumWidth(QWIDGETSIZE_MAX);
    expr->addWidget(new Ring(pid("r-gen"), input, issue(F::Generated), panel), 1);
    // Qt hides a widget that is given a new parent, so the input is shown once it is in its ring.
    input->show();
    auto* segs = widgets::segs(panel);
    // One flag drives both segments, so exactly one of them is drawn as chosen.
    const bool stored = column.generated->kind == ddl::GeneratedKind::Stored;
    auto* virt = widgets::seg_sized(pid("d-virt"), "VIRTUAL", !stored, 30, segs);
    auto* stor = widgets::seg_sized(pid("d-stor"), "STORED", stored, 30, segs);
    QObject::connect(virt, &QAbstractButton::clicked, view,
                     redo([id](Designer& m) { set_generated_kind(m, id, ddl::GeneratedKind::Virtual); }));
    QObject::connect(stor, &QAbstractButton::clicked, view,
                     redo([id](Designer& m) { set_generated_kind(m, id, ddl::GeneratedKind::Stored); }));
    segs->add(virt);
    segs->add(stor);
    expr->addWidget(segs);
  }

  auto* index = labelled("Index", 6);
  const std::pair<const char*, const char*> buttons[] = {
      {"d-mkpk", "Primary key"}, {"d-mkuq", "Unique"}, {"d-mkix", "Index"}, {"d-mkfk", "Foreign key"}};
  for (int k = 0; k < 4; ++k) {
    auto* b = widgets::obtn(pid(buttons[k].first), buttons[k].second, panel);
    // k is captured by value; by reference, the slots would read the loop variable after it is
    // gone. Only make_primary is handed this column's id; the other three calls take no column.
    QObject::connect(b, &QAbstractButton::clicked, view, [view, id, k] {
      Designer& m = view->model();
      if (k == 0) make_primary(m, id);
      if (k == 1) m.add_index(ddl::IndexKind::Unique);
      if (k == 2) m.add_index(ddl::IndexKind::Index);
      if (k == 3) m.add_fk();
      view->sync();
    });
    index->addWidget(b);
  }
  index->addStretch(1);

  // Counts this column's issues only, because issues of other targets are skipped before the
  // increment.
  std::size_t k = 0;
  for (const auto& i : d.issues) {
    if (i.target != target) continue;
    const bool error = i.severity == ddl::Severity::Error;
    auto* row = new QWidget(panel);
    // Gives each issue row its own id: the first two issues of column 7 get 700 and 701. Widening
    // id to size_t keeps the product from wrapping at 32 bits where size_t is wider.
    row->setObjectName(widgets::element_id("d-ci", std::size_t{id} * 100 + k++));
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(6);
    const PaletteEntry tone = error ? PaletteEntry::Danger : PaletteEntry::Warning;
    rl->addWidget(widgets::icon(error ? "circle-alert" : "triangle-alert", tone, 13, row));
    rl->addWidget(plain_label(qs(i.message), 12, tone, row), 1);
    column_l->addWidget(row);
  }
  // Applies the layout's size at once, so the caller gets a panel that already has its full
  // height.
  panel->adjustSize();
  return panel;
}

}  // namespace tavix::designer
