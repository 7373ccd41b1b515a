/*
 * Builds the widget tree of one query tab, creates the tab's model and connects the two. Key
 * actions, editor changes and the search field call into the model, which answers through on_event
 * and on_redraw; a redraw makes the results pane and the toolbar sync themselves from the model's
 * state. The public run, console and database methods forward to the model, so that state is not
 * kept a second time here. The division between editor and results is a fraction stored in the
 * model: dragging the splitter changes it, and layout_body turns it into pixel geometry.
 */
#include "query/query_tab_view.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/env.hpp"
#include "app/qt_foreground.hpp"
#include "keys/action.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/hints.hpp"
#include "query/editor_adapter.hpp"
#include "query/editor_completion.hpp"
#include "query/model/editor_actions.hpp"
#include "query/model/query_tab.hpp"
#include "query/results_pane.hpp"
#include "query/statement_box.hpp"
#include "query/toolbar.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"
#include "theme/ui.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::query {

using keys::Action;

namespace {

// The 5 px strip between editor and results: the row-resize cursor, tinted
// while hovered.
class Splitter : public QWidget {
 public:
  explicit Splitter(QWidget* parent) : QWidget(parent) {
    setObjectName("split");
    setCursor(Qt::SizeVerCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(5);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& pal = widgets::palette_now();
    // The tint goes on first so that the two border lines are drawn over it.
    if (underMouse()) {
      auto c = theme::rgba8(pal.accent());
      p.fillRect(rect(), QColor(c.r, c.g, c.b, c.a / 2));
    }
    auto b = theme::rgba8(pal.border());
    p.fillRect(QRect(0, 0, width(), 1), QColor(b.r, b.g, b.b, b.a));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(b.r, b.g, b.b, b.a));
  }
  // The paint code reads underMouse, so the tint only comes and goes if entering and leaving each
  // ask for a repaint.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
};

}  // namespace

QueryTabView::QueryTabView(QueryTabInit init, QWidget* parent)
    : QWidget(parent), title_(init.title), editor_(new widgets::CodeEditor("sql", this)), search_(new QLineEdit(this)) {
  setObjectName("query-tab");
  keys::declare_context(this, keys::kQueryTab);
  editor_->setObjectName("query-editor");
  editor_->set_placeholder(QString::fromStdString(keys::run_placeholder()));
  // Set before textChanged is connected further down, so the initial SQL neither sets modified_
  // nor raises edits_.
  editor_->set_text_utf8(init.sql);
  search_->setObjectName("query-search");
  search_->setPlaceholderText("Find in results");

  model::QueryTab::Init m;
  m.session = init.session;
  m.title = init.title;
  m.database = init.database;
  m.databases = init.databases;
  m.editor = std::make_unique<EditorAdapter>(editor_);
  m.result_mode = init.mode;
  m.grid = std::move(init.grid);
  // The env factory gets this widget half built: model_ is still null and toolbar_, results_ and
  // box_ are not assigned yet. It may keep the reference for later callbacks but must not use
  // those members during the call.
  model_ = model::QueryTab::create(std::move(m), ui::foreground(), init.env ? init.env(*this) : model::QueryTabEnv{});
  // The model is shared through model() and can outlive this widget, so the callbacks hold a
  // guarded pointer that turns null when the widget goes.
  QPointer<QueryTabView> self(this);
  model_->on_event = [self](app::TabEvent e) {
    if (self) Q_EMIT self->tab_event(e);
  };
  model_->on_redraw = [self] {
    if (!self) return;
    self->results_->sync();
    self->toolbar_->sync();
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolbar_ = new Toolbar(model_, this);
  layout->addWidget(toolbar_);
  body_ = new QWidget(this);
  body_->setObjectName("query-body");
  // body_ has no layout; its three children get their geometry by hand, so its resizes must be
  // watched in eventFilter.
  body_->installEventFilter(this);
  layout->addWidget(body_, 1);
  editor_pane_ = new QWidget(body_);
  editor_->setParent(editor_pane_);
  auto* pane = new QVBoxLayout(editor_pane_);
  pane->setContentsMargins(0, 0, 0, 0);
  pane->addWidget(editor_);
  box_ = new StatementBoxOverlay(
      editor_, [this] { return model_->edits(); }, model_->dialect());
  completion_ = new EditorCompletion(
      editor_, model::SqlCompletion(model_->session(), model_->database_cell(), model_->databases_cell()));
  splitter_ = new Splitter(body_);
  splitter_->installEventFilter(this);
  results_ = new ResultsPane(model_, search_, body_);
  // The pane's timer syncs only the pane itself; the toolbar follows a running query through this
  // callback.
  results_->on_tick = [self] {
    if (self) self->toolbar_->sync();
  };
  results_->on_selection = [self] {
    if (self) Q_EMIT self->tab_event(app::tab_event::SelectionChanged{});
  };

  // The model hears of the change before Changed goes out, so a listener that reads the model
  // finds it already told. modified_ stays true until its owner clears it, while edits_ keeps
  // counting.
  connect(editor_, &QsciScintilla::textChanged, this, [this] {
    modified_ = true;
    ++edits_;
    model_->editor_changed();
    Q_EMIT tab_event(app::tab_event::Changed{});
  });
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { model_->find_changed(t.toStdString()); });
  bind_actions();
  layout_body();
}

// Others may still hold the model. Its callbacks are cleared before QWidget's destructor deletes
// the toolbar and the pane they use.
QueryTabView::~QueryTabView() {
  model_->on_event = nullptr;
  model_->on_redraw = nullptr;
}

// The zero timer runs fn from the event loop, once the current event is done. Its context is the
// window, so Qt drops the call if the window goes first, and the weak pointer keeps a closed tab
// from being held alive by a waiting call.
void QueryTabView::later(std::function<void(model::QueryTab&)> fn) {
  std::weak_ptr<model::QueryTab> weak = model_;
  QTimer::singleShot(0, window(), [weak, fn = std::move(fn)] {
    if (auto tab = weak.lock()) fn(*tab);
  });
}

// Actions that work on the model run at once. Save, library and AI call out through the env, so
// they go through later() and start only after the key event has been handled.
void QueryTabView::bind_actions() {
  keys::on_action(this, Action::RunStatement, [this] { model_->run_statement(); });
  keys::on_action(this, Action::RunAll, [this] { model_->run_all(); });
  keys::on_action(this, Action::StopQuery, [this] { model_->stop(); });
  keys::on_action(this, Action::FormatSql, [this] { model_->format(); });
  keys::on_action(this, Action::Explain, [this] { model_->explain(); });
  keys::on_action(this, Action::ToggleComment, [this] { model_->toggle_comment(); });
  // The workspace commits the active tab; the action goes on up to it.
  keys::on_action_flow(this, Action::CommitEdits, [] { return keys::Flow::Propagate; });
  keys::on_action(this, Action::Find, [this] {
    search_->setFocus();
    search_->selectAll();
  });
  keys::on_action(this, Action::SaveQuery, [this] { later([](model::QueryTab& t) { t.env().save(); }); });
  keys::on_action(this, Action::ToggleLibrary, [this] { later([](model::QueryTab& t) { t.env().library(); }); });
  keys::on_action(this, Action::ToggleAi, [this] { later([](model::QueryTab& t) { t.env().ai(); }); });
}

// The editor gets the split's share, cut to whole pixels and at least 60. With a height of 605 and
// a split of 0.5 the editor takes 302, the splitter 302 to 307 and the results the remaining 298.
// With a height of 50 the editor still takes 60 and the results height is held at 0.
void QueryTabView::layout_body() {
  const int h = body_->height(), w = body_->width();
  const int editor_h = std::max(60, static_cast<int>(model_->split * static_cast<float>(h)));
  editor_pane_->setGeometry(0, 0, w, editor_h);
  splitter_->setGeometry(0, editor_h, w, 5);
  results_->setGeometry(0, editor_h + 5, w, std::max(0, h - editor_h - 5));
}

void QueryTabView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_once_) return;
  // Qt sends a show event each time the tab reappears, but the env hears of the first one only.
  // The flag is set before the call, so a show event caused by it does not repeat it.
  shown_once_ = true;
  model_->env().shown();
}

bool QueryTabView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && event->type() == QEvent::Resize) layout_body();
  if (watched == splitter_) {
    // Qt's implicit grab keeps the moves coming while the button is held.
    auto* me = static_cast<QMouseEvent*>(event);
    // Other event types pass through here too, so me may be read only in the mouse cases.
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
          dragging_ = true;
          // Global coordinates are needed because the splitter moves under the pointer during the
          // drag, which would shift local ones.
          drag_from_y_ = static_cast<float>(me->globalPosition().y());
          drag_from_split_ = model_->split;
        }
        return true;
      case QEvent::MouseMove:
        if (!dragging_) return false;
        // The button is already up although no release arrived here, so the drag ends without
        // moving the split.
        if (!(me->buttons() & Qt::LeftButton)) {
          dragging_ = false;
          return true;
        }
        // The distance is measured from the press and applied to the split of that moment, so
        // rounding does not add up over many moves. A press at y 500 followed by moves to 510 and
        // 520 passes 10, then 20.
        model_->split = model::drag_split(drag_from_split_, static_cast<float>(me->globalPosition().y()) - drag_from_y_,
                                          static_cast<float>(body_->height()));
        layout_body();
        return true;
      case QEvent::MouseButtonRelease:
        dragging_ = false;
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void QueryTabView::set_title(std::string title) { title_ = std::move(title); }

std::shared_ptr<grid::DataGrid> QueryTabView::shown_grid() const {
  auto& views = model_->views();
  // The range check also covers the Messages choice, which sets active to SIZE_MAX, and a tab
  // without results.
  if (model_->result_mode != model::ResultMode::Grid || model_->active >= views.size()) return nullptr;
  return views[model_->active].grid;
}

void QueryTabView::commit() { model_->commit(); }

const std::string& QueryTabView::database() const { return model_->database(); }

const std::vector<std::string>& QueryTabView::databases() const { return model_->databases(); }

ResultMode QueryTabView::mode() const { return model_->result_mode; }

const std::shared_ptr<tavix_core::Console>& QueryTabView::console() const { return model_->console(); }

const std::shared_ptr<tavix_core::Session>& QueryTabView::session() const { return model_->session(); }

void QueryTabView::open_console() { model_->open_console(); }

void QueryTabView::use_database(std::string name) {
  // A choice made while the console is still opening is where it opens.
  if (model_->console()) {
    model_->use_database(std::move(name));
  } else {
    model_->open_on(std::move(name));
  }
}

void QueryTabView::run_all() { model_->run_all(); }

void QueryTabView::run(std::vector<std::string> statements) { model_->run(model::Request{std::move(statements), {}}); }

void QueryTabView::refresh() { model_->refresh(); }

void QueryTabView::cancel() { model_->stop(); }

std::vector<std::string> QueryTabView::last_run() const {
  // A pending request goes before the model's statements. The caller gets a copy, which stays
  // valid when the model moves on.
  if (model_->pending()) return model_->pending()->request.statements;
  return model_->statements();
}

bool QueryTabView::running() const { return !model_->idle(); }

ResultMode result_mode_from_env() {
  return app::dev_env("TAVIX_DEV_RESULT_MODE") == "text" ? ResultMode::Text : ResultMode::Grid;
}

}  // namespace tavix::query
