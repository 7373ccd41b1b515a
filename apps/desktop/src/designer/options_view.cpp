/*
 * Lays out a scrolling form of labelled rows once in the constructor and refills it from the
 * designer's model in `sync`. A change by the user goes the other way: the control's handler edits
 * the model first and then calls the view's `sync`, so the widgets follow the model and not each
 * other. The inputs for an existing table's name, the AUTO_INCREMENT value and the comment belong
 * to the view, which hands them out by key. The constructor therefore leaves empty holders for
 * them, and `sync` must run before those rows hold anything to edit.
 */
#include "designer/options_view.hpp"
#include "designer/bits.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "designer/controls.hpp"
#include "designer/designer_view.hpp"
#include "designer/model/column_rules.hpp"
#include "designer/model/frame.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {

using theme::PaletteEntry;
using F = ddl::IssueField;

namespace {

// The default-constructed target asks for issues of the table as a whole, not of one of its parts.
const ddl::Issue* table_issue(const Designer& d, F field) { return field_issue(d.issues, ddl::IssueTarget{}, field); }

}  // namespace

OptionsSection::OptionsSection(DesignerView* view, QWidget* parent) : QScrollArea(parent), view_(view) {
  setObjectName("d-opts-scroll");
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  body_ = new QWidget;
  body_->setObjectName("d-opts");
  body_->setMaximumWidth(820);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  setWidget(body_);

  auto* name_box = new QWidget(body_);
  name_box->setFixedWidth(320);
  new QHBoxLayout(name_box);
  name_box->layout()->setContentsMargins(0, 0, 0, 0);
  // The plain QWidget is a placeholder, replaced when `sync` places the real input or the mirror.
  name_ring_ = new Ring("r-tn", new QWidget, nullptr, name_box);
  name_box->layout()->addWidget(name_ring_);
  name_mirror_ = new QLineEdit(this);
  name_mirror_->setObjectName("d-tn-mirror");
  name_mirror_->hide();
  // `textEdited` fires for typing only, not for `setText`, so the refill in `sync` doesn't come
  // back here as an edit.
  connect(name_mirror_, &QLineEdit::textEdited, this, [this](const QString& t) {
    view_->model().edit(Key{KeyKind::TableName}, t.toStdString());
    view_->sync();
  });
  column->addWidget(row("Table name", name_box));

  QPointer<QObject> guard(view_);
  // Pickers start without a value or choices, which `sync` supplies. This lambda captures by
  // reference and is used only inside the constructor; the inner one outlives it and so holds
  // `this` and its own copy of the handler.
  auto picker = [&](const char* id, int width, auto handler) {
    return new Pick(
        id, {}, {}, {}, guard,
        [this, handler](const std::string& v) {
          handler(view_->model(), v);
          view_->sync();
        },
        width, body_);
  };
  engine_ = picker("d-eng", 200, [](Designer& d, const std::string& v) { set_engine(d, v); });
  engine_ring_ = new Ring("r-eng", engine_, nullptr, body_);
  engine_note_ = plain_label({}, 12, PaletteEntry::TextDim, body_);
  engine_note_->setObjectName("d-eng-note");
  // The index into `mysql_rows_` matters: `sync` treats row 3, the convert switch, apart from the
  // others. All six slots must be filled before the loop below adds them to the column.
  mysql_rows_[0] = row("Engine", engine_ring_, engine_note_);
  charset_ = picker("d-tcs", 200, [](Designer& d, const std::string& v) { set_table_charset(d, v); });
  charset_ring_ = new Ring("r-tcs", charset_, nullptr, body_);
  mysql_rows_[1] = row("Character set", charset_ring_);
  collation_ = picker("d-tco", 260, [](Designer& d, const std::string& v) { set_table_collation(d, v); });
  collation_ring_ = new Ring("r-tco", collation_, nullptr, body_);
  mysql_rows_[2] = row("Collation", collation_ring_);
  auto* convert_row = new QWidget(body_);
  auto* cl = new QHBoxLayout(convert_row);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(8);
  convert_ = new Check("d-conv", false, true, convert_row);
  // The click changes the model alone; the tick itself is set from `opt.convert` in `sync`.
  connect(convert_, &Check::clicked, this, [this] {
    toggle_convert(view_->model());
    view_->sync();
  });
  cl->addWidget(convert_);
  auto* convert_text = plain_label(
      "Convert existing columns (CONVERT TO CHARACTER SET) \xE2\x80\x94 otherwise only the "
      "default for new columns changes",
      12, PaletteEntry::Text, convert_row);
  convert_text->setWordWrap(true);
  cl->addWidget(convert_text, 1);
  mysql_rows_[3] = row({}, convert_row);
  row_format_ = picker("d-rf", 200, [](Designer& d, const std::string& v) { set_row_format(d, v); });
  row_format_ring_ = new Ring("r-rf", row_format_, nullptr, body_);
  mysql_rows_[4] = row("Row format", row_format_ring_);
  auto* auto_box = new QWidget(body_);
  auto_box->setFixedWidth(200);
  new QHBoxLayout(auto_box);
  auto_box->layout()->setContentsMargins(0, 0, 0, 0);
  auto_ring_ = new Ring("r-aiv", new QWidget, nullptr, auto_box);
  auto_box->layout()->addWidget(auto_ring_);
  mysql_rows_[5] = row("AUTO_INCREMENT", auto_box);
  for (auto* r : mysql_rows_) column->addWidget(r);

  // This must be assigned before its `row` call, because `row` recognises the comment by comparing
  // with this member. During the earlier calls it is still null, so their controls get no stretch.
  comment_box_ = new QWidget(body_);
  new QHBoxLayout(comment_box_);
  comment_box_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(row("Comment", comment_box_));

  auto* server = new QWidget(body_);
  auto* sl = new QVBoxLayout(server);
  sl->setContentsMargins(0, 8, 0, 0);
  sl->setSpacing(4);
  sl->addWidget(widgets::section("Server", server));
  summary_ = plain_label({}, 12, PaletteEntry::TextMuted, server);
  summary_->setObjectName("d-opt-summary");
  sl->addWidget(summary_);
  column->addWidget(server);
  // The stretch takes the spare height, keeping the rows together at the top.
  column->addStretch(1);
}

// Builds one line of the form; the fixed label width lines the controls up in a column. The
// comment box takes the whole remaining width, while other controls keep their size and are pushed
// left by a trailing stretch. The caller adds the returned widget to a layout.
QWidget* OptionsSection::row(const QString& label, QWidget* control, QWidget* extra) {
  auto* r = new QWidget(body_);
  r->setMinimumHeight(30);
  auto* l = new QHBoxLayout(r);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  auto* cell = plain_label(label, 13, PaletteEntry::TextMuted, r);
  cell->setFixedWidth(140);
  l->addWidget(cell);
  l->addWidget(control, control == comment_box_ ? 1 : 0);
  if (extra) l->addWidget(extra);
  if (control != comment_box_) l->addStretch(1);
  return r;
}

void OptionsSection::place(Ring* ring, QLineEdit* input) {
  input->setFixedHeight(30);
  ring->set_child(input);
}

void OptionsSection::sync() {
  Designer& d = view_->model();
  const OptionsChoices o = options_choices(d);
  // A new table's name input sits in the toolbar: the row edits a mirror.
  QLineEdit* name = view_->input(Key{KeyKind::TableName}, "table name");
  // The test is repeated on each sync, so the ring changes from the mirror to the view's own input
  // once the draft has an original.
  if (d.original) {
    name_mirror_->hide();
    place(name_ring_, name);
  } else {
    // A field with focus is left alone, since `setText` would move the cursor to the end while the
    // user types. Typing in the mirror thus updates the toolbar's input, and typing there updates
    // the mirror.
    if (!name_mirror_->hasFocus()) name_mirror_->setText(qs(d.draft.name));
    if (!name->hasFocus() && name->text() != qs(d.draft.name)) name->setText(qs(d.draft.name));
    place(name_ring_, name_mirror_);
  }
  // Has to follow `place`, as the ring's child is only now the input or the mirror.
  name_ring_->child()->setFixedWidth(320);
  name_ring_->set_issue(table_issue(d, F::Name));
  for (auto* r : mysql_rows_) r->setVisible(o.mysql_family);
  // Narrows what the loop has just set: on MySQL with `convert_visible` false, row 3 is shown by
  // the loop and hidden again here.
  mysql_rows_[3]->setVisible(o.mysql_family && o.convert_visible);
  const auto& opt = d.draft.options;
  engine_->set_choices(opt.engine, o.engines, opt.engine);
  engine_ring_->set_issue(table_issue(d, F::Engine));
  engine_note_->setText(qs(o.engine_note));
  charset_->set_choices(opt.charset, o.charsets, opt.charset);
  charset_ring_->set_issue(table_issue(d, F::Charset));
  collation_->set_choices(opt.collation, o.collations, opt.collation);
  collation_ring_->set_issue(table_issue(d, F::Collation));
  convert_->set_state(opt.convert, true);
  row_format_->set_choices(opt.row_format, o.row_formats, opt.row_format);
  row_format_ring_->set_issue(table_issue(d, F::RowFormat));
  QLineEdit* next = view_->input(Key{KeyKind::AutoIncrement}, "next value");
  next->setFixedWidth(200);
  place(auto_ring_, next);
  auto_ring_->set_issue(table_issue(d, F::AutoIncrementValue));
  QLineEdit* comment = view_->input(Key{KeyKind::TableComment}, "comment");
  comment->setFixedHeight(30);
  // The input is moved in only once, when it still has another parent. Qt hides a widget that gets
  // a new parent, hence the explicit `show`.
  if (comment->parentWidget() != comment_box_) {
    comment_box_->layout()->addWidget(comment);
    comment->show();
  }
  summary_->setText(qs(o.summary));
}

}  // namespace tavix::designer
