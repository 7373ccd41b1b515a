/*
 * Keeps the widgets of one designer tab in step with its model. A user action changes model_ and
 * then calls sync, which rereads the model and updates the current screen, the toolbar and the
 * section in view. Loading, applying and fetching other catalogs finish through callbacks that
 * first check that the view still exists. The view also owns the text inputs, one per key: rows
 * and panels borrow them and must hand them back before they are destroyed, so that text, caret
 * and focus outlive a rebuild.
 */
#include "designer/designer_view.hpp"
#include "designer/bits.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "app/spawn.hpp"
#include "designer/columns_view.hpp"
#include "designer/controls.hpp"
#include "designer/keys_view.hpp"
#include "designer/model/frame.hpp"
#include "designer/options_view.hpp"
#include "designer/tasks.hpp"
#include "tavix/catalog/load.hpp"
#include "tavix/ddl/load.hpp"
#include "tavix/session/session.hpp"
#include "widgets/palette_now.hpp"
#include "widgets/widgets.hpp"

namespace tavix::designer {

using theme::PaletteEntry;
using widgets::Paint;

namespace {

// The colour is looked up once, at the call. Without autoFillBackground a plain child widget would
// not paint it.
void set_background(QWidget* w, PaletteEntry entry) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Paint(entry).resolve(widgets::palette_now()));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

// A live session's own settings win over the profile passed in, which serves when there is no
// session.
tavix_core::config::ConnectionConfig profile_of(const DesignerInit& init) {
  return init.session ? init.session->config() : init.profile;
}

std::string version_of(const DesignerInit& init) { return init.session ? init.session->version() : init.version; }

// Indexed by the numeric value of Section, like the counts and labels in sync_toolbar, so the
// orders have to agree.
const char* kSectionIds[4] = {"d-cols", "d-idx", "d-fks", "d-opt"};

}  // namespace

// The model is built from init_ and not from the parameter, which has been moved from by then. So
// init_ must be declared before model_ in the class.
DesignerView::DesignerView(DesignerInit init, QWidget* parent)
    : QWidget(parent),
      init_(std::move(init)),
      model_(profile_of(init_), version_of(init_), init_.database, init_.table) {
  setObjectName("designer-view");
  model_.on_reset_inputs = [this] { drop_inputs(); };
  model_.on_drop_inputs = [this](KeyKind kind, std::uint32_t id) {
    // Goes through the whole map and drops each input that matches both kind and id; erase returns
    // the next position, which keeps the loop valid.
    for (auto it = inputs_.begin(); it != inputs_.end();) {
      if (it->first.kind == kind && it->first.id == id) {
        if (it->second) {
          reclaim(it->second);
          // Deferred, so an input whose own textEdited led here is still alive when its signal
          // returns.
          it->second->deleteLater();
        }
        it = inputs_.erase(it);
      } else {
        ++it;
      }
    }
  };
  build();
  sync();
  // Comes last because the answer can arrive inside this call: with neither a load hook nor a
  // session, loaded runs straight away and syncs widgets that must already exist.
  start_load();
}

DesignerView::~DesignerView() {
  // The children go now; an input inside a row goes with it.
  closing_ = true;
  // model_ outlives this body for a moment, so its callbacks are cut before the members they use
  // are destroyed.
  model_.on_reset_inputs = nullptr;
  model_.on_drop_inputs = nullptr;
}

// Null means either that no input was made for the key or that the one made has since been
// deleted.
QLineEdit* DesignerView::existing_input(const Key& key) const {
  auto it = inputs_.find(key);
  return it == inputs_.end() ? nullptr : it->second.data();
}

// Makes the input on first use and fills it from the model at that point. An existing one comes
// back with its text untouched, so this call does not show a later change in the model; dropping
// the input makes the next call start afresh.
QLineEdit* DesignerView::input(const Key& key, const QString& placeholder) {
  if (auto* existing = existing_input(key)) return existing;
  auto* edit = new QLineEdit(this);
  edit->setPlaceholderText(placeholder);
  edit->setText(qs(model_.model_text(key)));
  // Only typing edits the draft: text set from the model is no edit.
  connect(edit, &QLineEdit::textEdited, this, [this, key](const QString& text) {
    // Each keystroke goes to the model first and is followed by a full sync, so issues, counts and
    // the generated SQL keep up with the typing.
    model_.edit(key, text.toStdString());
    sync();
  });
  inputs_[key] = edit;
  return edit;
}

// Moves an input out of its row or panel to be a hidden child of the view. Whoever takes it next
// must show it again. During destruction this does nothing, as the inputs are then left to go with
// their parents.
void DesignerView::reclaim(QLineEdit* input) {
  if (!input || closing_) return;
  input->hide();
  input->setParent(this);
}

// Reclaiming changes the parent and not the map, so the loop over inputs_ stays valid.
void DesignerView::reclaim_from(QWidget* root) {
  for (auto& [key, edit] : inputs_)
    if (edit && root->isAncestorOf(edit)) reclaim(edit);
}

void DesignerView::drop_inputs() {
  // Back to the view first, so rows and panels see them gone at once.
  for (auto& [key, edit] : inputs_)
    if (edit) {
      reclaim(edit);
      edit->deleteLater();
    }
  // With the map empty, the next input() for any key builds a new field from the current model,
  // while the old ones wait for deletion.
  inputs_.clear();
}

// Needs the pages of body_ to be in the order of Section.
QWidget* DesignerView::section_page(Section section) const { return body_->widget(static_cast<int>(section)); }

// Gives the catalog if it has arrived, else null, and starts the load on the first request for
// that database. The caller does not wait: when the catalog comes, the sync in the callback asks
// again and finds it.
const tavix_core::Catalog* DesignerView::other_catalog(const std::string& database) {
  if (auto it = other_catalogs_.find(database); it != other_catalogs_.end()) return it->second.get();
  // The null entry marks the request as made, so the many syncs that follow do not start it again.
  // It must be stored before the load starts, since a hook may answer at once and this line would
  // then wipe its result. After a failed load the entry stays null and the database is not asked
  // for again.
  other_catalogs_[database] = nullptr;  // asked once
  QPointer<DesignerView> self(this);
  auto done = [self, database](tavix_core::Result<std::shared_ptr<const tavix_core::Catalog>> r) {
    if (!self || !r.ok()) return;
    self->other_catalogs_[database] = std::move(r).value();
    self->sync();
  };
  if (init_.load_catalog) {
    init_.load_catalog(database, std::move(done));
  } else if (init_.session) {
    ui::spawn(this, tavix_core::catalog::load(init_.session, database, false), std::move(done));
  }
  return nullptr;
}

// Folds a burst of calls into one sync on the next turn of the event loop: three calls in a row
// set one timer.
void DesignerView::notify() {
  if (notify_pending_) return;
  notify_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before sync, so a notify raised during it schedules another round and is not lost.
    notify_pending_ = false;
    sync();
  });
}

void DesignerView::start_load() {
  QPointer<DesignerView> self(this);
  auto done = [self](LoadOutcome outcome) {
    if (self) self->loaded(std::move(outcome));
  };
  // A load hook takes precedence over the session; start_apply follows the same order.
  if (init_.load) return init_.load(std::move(done));
  if (!init_.session) return done(tavix_core::Error::friendly("Not connected."));
  std::optional<std::string> table;
  // An empty table name is passed on as no table at all.
  if (!init_.table.empty()) table = init_.table;
  ui::spawn(this, ddl::load(init_.session, init_.database, std::move(table)), std::move(done));
}

void DesignerView::loaded(LoadOutcome outcome) {
  model_.on_loaded(std::move(outcome));
  // The hook sees the model with its loaded structure and may change it, so it runs before the
  // sync. A run it returns is started after the screen is up to date.
  auto run = init_.dev_hooks ? init_.dev_hooks(model_) : std::nullopt;
  sync();
  start_apply(std::move(run));
}

// The model decides whether there is something to run. Without a run start_apply does nothing, and
// the sync shows whatever the model changed instead.
void DesignerView::request_apply() {
  auto run = model_.request_apply();
  sync();
  start_apply(std::move(run));
}

void DesignerView::confirm_run() {
  auto run = model_.confirm_run();
  sync();
  start_apply(std::move(run));
}

void DesignerView::start_apply(std::optional<ApplyRun> run) {
  if (!run) return;
  // Read before the run is moved into the task, because the callback needs it afterwards.
  const bool created = run->created;
  QPointer<DesignerView> self(this);
  auto done = [self, created](tavix_core::Result<ApplyOutcome> outcome) {
    if (!self) return;
    auto event = self->model_.on_applied(std::move(outcome), created);
    self->sync();
    // Sent last, after the model and the widgets agree. A receiver may close this tab, so nothing
    // here touches the view afterwards.
    if (event) Q_EMIT self->designer_event(*event);
  };
  if (init_.apply) return init_.apply(std::move(*run), std::move(done));
  if (!init_.session) return done(tavix_core::Error::friendly("Not connected."));
  ui::spawn(this, apply_task(init_.session, std::move(*run)), std::move(done));
}

void DesignerView::build() {
  set_background(this, PaletteEntry::BgApp);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // sync picks the screens by number: 0 is loading, 1 the error, 2 the editor. They have to be
  // added in that order.
  screens_ = new QStackedWidget(this);
  outer->addWidget(screens_);

  auto* loading = new QWidget(screens_);
  loading->setObjectName("d-loading");
  auto* ll = new QVBoxLayout(loading);
  ll->addWidget(plain_label("Loading structure\xE2\x80\xA6", 12.5f, PaletteEntry::TextDim, loading), 0,
                Qt::AlignCenter);
  screens_->addWidget(loading);

  auto* error = new QWidget(screens_);
  error->setObjectName("d-load-error");
  auto* el = new QHBoxLayout(error);
  el->setSpacing(8);
  el->addStretch(1);
  el->addWidget(widgets::icon("circle-alert", PaletteEntry::Danger, 18, error));
  error_text_ = plain_label({}, 12.5f, PaletteEntry::Text, error);
  error_text_->setObjectName("d-load-error-text");
  el->addWidget(error_text_);
  el->addStretch(1);
  screens_->addWidget(error);

  editor_ = new QWidget(screens_);
  editor_->setObjectName("designer");
  auto* column = new QVBoxLayout(editor_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  build_toolbar(column);
  build_frame(column);
  screens_->addWidget(editor_);
}

void DesignerView::build_toolbar(QVBoxLayout* column) {
  auto* bar = new QWidget(editor_);
  bar->setObjectName("d-toolbar");
  bar->setFixedHeight(40);
  bar->installEventFilter(this);
  set_background(bar, PaletteEntry::BgPanel);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(6);

  new_table_ = plain_label("New table", 12, PaletteEntry::TextMuted, bar);
  row->addWidget(new_table_);
  name_box_ = new QWidget(bar);
  name_box_->setFixedWidth(180);
  auto* nb = new QHBoxLayout(name_box_);
  nb->setContentsMargins(0, 0, 0, 0);
  row->addWidget(name_box_);
  auto* sep0 = widgets::vsep(bar);
  sep0->setObjectName("d-name-sep");
  row->addWidget(sep0);

  auto* segs = widgets::segs(bar);
  for (int i = 0; i < 4; ++i) {
    seg_[i] = widgets::seg_sized(kSectionIds[i], {}, false, 30, segs);
    segs->add(seg_[i]);
    connect(seg_[i], &QAbstractButton::clicked, this, [this, i] {
      // Switching pages is left to sync, which also refreshes the section that comes into view.
      model_.section = static_cast<Section>(i);
      sync();
    });
  }
  row->addWidget(segs);
  row->addWidget(widgets::vsep(bar));

  add_col_ = widgets::tbtn("d-add-col", "plus", "Column", PaletteEntry::Success, bar);
  connect(add_col_, &QAbstractButton::clicked, this, [this] {
    model_.add_column();
    sync();
  });
  row->addWidget(add_col_);
  add_idx_ = new Pick(
      "d-add-idx", "+ Index", {"PRIMARY", "UNIQUE", "INDEX", "FULLTEXT", "SPATIAL"}, {}, QPointer<QObject>(this),
      [this](const std::string& label) {
        // The position in this list is cast to IndexKind, so FULLTEXT becomes the value 3. The
        // order must match the enum, and the texts must match the options above, as a label found
        // in one list alone adds nothing.
        static const char* kinds[] = {"PRIMARY", "UNIQUE", "INDEX", "FULLTEXT", "SPATIAL"};
        for (int k = 0; k < 5; ++k)
          if (label == kinds[k]) model_.add_index(static_cast<ddl::IndexKind>(k));
        sync();
      },
      90, bar);
  row->addWidget(add_idx_);
  add_fk_ = widgets::tbtn("d-add-fk", "plus", "Foreign key", PaletteEntry::Success, bar);
  connect(add_fk_, &QAbstractButton::clicked, this, [this] {
    model_.add_fk();
    sync();
  });
  row->addWidget(add_fk_);
  row->addStretch(1);

  errors_ = widgets::badge({}, PaletteEntry::Danger, bar);
  errors_->setObjectName("d-errors");
  warnings_ = widgets::badge({}, PaletteEntry::Warning, bar);
  warnings_->setObjectName("d-warnings");
  read_only_ = widgets::badge("Read-only connection", PaletteEntry::TextDim, bar);
  read_only_->setObjectName("d-read-only");
  server_ = plain_label({}, 11, PaletteEntry::TextDim, bar);
  server_->setObjectName("d-server");
  // The server's name yields to the section switch in a narrow tab.
  server_->setMinimumWidth(0);
  // Ignored takes the label's own width out of the row's calculation, so a long server name
  // neither widens the row nor counts in fit_toolbar.
  server_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  for (QWidget* w : {static_cast<QWidget*>(errors_), static_cast<QWidget*>(warnings_),
                     static_cast<QWidget*>(read_only_), static_cast<QWidget*>(server_)})
    row->addWidget(w);

  sql_toggle_ = widgets::tbtn("d-sql", "code", "SQL", PaletteEntry::TextMuted, bar);
  sql_toggle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(sql_toggle_, &QAbstractButton::clicked, this, [this] {
    model_.show_sql = !model_.show_sql;
    sync();
  });
  discard_ = widgets::obtn("d-discard", "Discard", bar);
  connect(discard_, &QAbstractButton::clicked, this, [this] {
    model_.discard();
    sync();
  });
  apply_ = widgets::sbtn("d-apply", "Apply", PaletteEntry::Accent, theme::Hsla{0, 0, 1, 1}, bar);
  connect(apply_, &QAbstractButton::clicked, this, [this] { request_apply(); });
  row->addWidget(sql_toggle_);
  row->addWidget(discard_);
  row->addWidget(apply_);

  auto* line = new QWidget(editor_);
  line->setFixedHeight(1);
  set_background(line, PaletteEntry::Border);
  column->addWidget(bar);
  column->addWidget(line);
}

void DesignerView::sync_toolbar() {
  const ToolbarState t = toolbar_state(model_);
  const bool creating = !model_.original;
  new_table_->setVisible(creating);
  name_box_->setVisible(creating);
  editor_->findChild<QWidget*>("d-name-sep")->setVisible(creating);
  if (creating) {
    QLineEdit* name = input(Key{KeyKind::TableName}, "table name");
    // input() returns the same object until the inputs are dropped, so a different pointer means a
    // reset. The old ring can go then, since the old input has been moved back to the view; on the
    // first pass there is no ring and the delete does nothing.
    if (name != name_input_) {
      // The input was rebuilt from a new draft: the ring takes the new one.
      delete name_ring_;
      name->setFixedHeight(30);
      name_ring_ = new Ring("tbl-name", name, nullptr, name_box_);
      name_box_->layout()->addWidget(name_ring_);
      name_input_ = name;
    }
    // The issue lives in the local toolbar state, which is enough because the ring copies what it
    // shows.
    name_ring_->set_issue(t.name_issue ? &*t.name_issue : nullptr);
  }
  const std::size_t counts[4] = {model_.draft.columns.size(), model_.draft.indexes.size(),
                                 model_.draft.foreign_keys.size(), 0};
  const char* labels[4] = {"Columns {}", "Indexes {}", "Foreign Keys {}", "Options"};
  for (int i = 0; i < 4; ++i) {
    QString label = QString::fromUtf8(labels[i]);
    if (i < 3) label.replace("{}", QString::number(counts[i]));
    const auto look = widgets::seg_look(static_cast<int>(model_.section) == i, 30);
    // Setting a text or look again would trigger a new layout and repaint on each keystroke, so
    // unchanged segments are left alone. The parts below compare first for the same reason.
    if (seg_[i]->text() != label || !(seg_[i]->look() == look)) {
      seg_[i]->setText(label);
      seg_[i]->set_look(look);
      seg_[i]->updateGeometry();
    }
  }
  add_col_->setVisible(model_.section == Section::Columns);
  add_idx_->setVisible(model_.section == Section::Indexes);
  add_fk_->setVisible(model_.section == Section::ForeignKeys);
  errors_->setVisible(t.errors > 0);
  if (errors_->text() != qs(count_label(t.errors, "error"))) errors_->setText(qs(count_label(t.errors, "error")));
  warnings_->setVisible(t.warnings > 0);
  if (warnings_->text() != qs(count_label(t.warnings, "warning")))
    warnings_->setText(qs(count_label(t.warnings, "warning")));
  read_only_->setVisible(t.read_only);
  server_->setText(qs(model_.meta.server.label()));
  auto sql_look = widgets::tbtn_look(model_.show_sql ? PaletteEntry::Accent : PaletteEntry::TextMuted);
  sql_look.text = model_.show_sql ? PaletteEntry::Accent : PaletteEntry::TextMuted;
  if (!(sql_toggle_->look() == sql_look)) sql_toggle_->set_look(sql_look);
  set_opacity(discard_, model_.statements.empty() ? 0.5f : 1.0f);
  if (apply_->text() != qs(t.apply_label)) {
    apply_->setText(qs(t.apply_label));
    apply_->updateGeometry();
  }
  apply_->setToolTip(qs(t.apply_tooltip));
  // Dimming does not block clicks: they still reach request_apply, and it is up to the model to
  // return no run.
  set_opacity(apply_, t.apply_disabled ? 0.45f : 1.0f);
  // Must come after all texts and visibilities are set, because it measures the row they produce.
  fit_toolbar();
}

void DesignerView::fit_toolbar() {
  // In a narrow tab the SQL toggle shows only its icon, its label in the
  // tooltip, before the row would squeeze the section switch: the row's
  // least width counts the toggle without its label.
  auto* bar = sql_toggle_->parentWidget();
  const QString label = model_.show_sql ? "Hide SQL" : "SQL";
  const widgets::Look& look = sql_toggle_->look();
  const QFontMetricsF metrics(widgets::look_font(look, sql_toggle_));
  auto label_width = [&](const QString& text) {
    return text.isEmpty() ? 0 : static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + look.gap;
  };
  // Taking off the label shown now gives the same bare width whether or not there is one, so the
  // choice below does not flip back and forth. A toggle of 70 px whose text and gap take 28 has a
  // bare width of 42.
  const int bare = sql_toggle_->sizeHint().width() - label_width(sql_toggle_->text());
  if (sql_toggle_->minimumWidth() != bare) sql_toggle_->setMinimumWidth(bare);
  // A segment's new text reaches the row's cached sizes only when the
  // switch's own layout next runs: the groups are measured again now.
  for (auto* group : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (group->layout()) group->updateGeometry();
  // If the row needs 700 px with the bare toggle and the label adds 28, a bar of 728 px shows the
  // label and one of 727 shows the icon alone.
  const bool room = bar->layout()->minimumSize().width() + label_width(label) <= bar->width();
  const QString shown = room ? label : QString();
  if (sql_toggle_->text() != shown) sql_toggle_->setText(shown);
  sql_toggle_->setToolTip(room ? QString() : label);
}

bool DesignerView::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed before the toggle is made, hence the null test. The event is observed
  // and then passed on as usual.
  if (event->type() == QEvent::Resize && sql_toggle_ && watched == sql_toggle_->parentWidget()) fit_toolbar();
  return QWidget::eventFilter(watched, event);
}

// Expected after each change to the model, and may be called at any time. While loading or after a
// failed load it stops early and leaves the editor's widgets as they were.
void DesignerView::sync() {
  const Screen s = designer::screen(model_);
  if (s == Screen::Loading) {
    screens_->setCurrentIndex(0);
    return;
  }
  if (s == Screen::Error) {
    error_text_->setText(qs("Couldn't load the structure: " + model_.load_error.value_or("")));
    screens_->setCurrentIndex(1);
    return;
  }
  screens_->setCurrentIndex(2);
  sync_toolbar();
  body_->setCurrentIndex(static_cast<int>(model_.section));
  // Just the section in view is updated. The others may lag behind the model until their segment
  // is clicked, which syncs them as they appear.
  if (model_.section == Section::Columns) columns_->sync();
  if (model_.section == Section::Options) options_->sync();
  if (model_.section == Section::Indexes) indexes_->sync();
  if (model_.section == Section::ForeignKeys) fks_->sync();
  sync_issues();
  sync_status();
  sync_sql();
  sync_confirm();
}

}  // namespace tavix::designer
