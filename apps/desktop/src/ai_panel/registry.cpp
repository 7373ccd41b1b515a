/*
 * Gives each query tab its own assistant panel, made on first use, and connects it to the tab's
 * editor, session and settings. `wire_tab` puts the entry points into the tab's environment; they
 * lead to `toggle`, `ask_fix` and `attach`, which wait for the event loop and then go through
 * `show`. `show` gets the panel from `ensure`, which builds it with the services and tab link made
 * here. Tabs can close at any moment, so delayed work holds them by guarded pointers and checks
 * these first.
 */
#include "ai_panel/registry.hpp"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "ai_panel/panel_widget.hpp"
#include "ai_panel/settings_cache.hpp"
#include "ai_panel/settings_dialog.hpp"
#include "app/env.hpp"
#include "app/spawn.hpp"
#include "query/query_tab_view.hpp"
#include "tavix/ai/context.hpp"
#include "tavix/session/session.hpp"

namespace tavix::ai_panel {

namespace {

namespace ai = tavix_core::ai;

// The editor's text, selection and cursor in bytes (the editor is UTF-8).
std::optional<EditorView> view_of(const QPointer<query::QueryTabView>& tab) {
  if (!tab) return std::nullopt;
  auto* e = tab->editor();
  EditorView v;
  v.text = e->text_utf8();
  v.from = static_cast<std::size_t>(e->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
  v.to = static_cast<std::size_t>(e->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
  v.cursor = static_cast<std::size_t>(e->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
  return v;
}

// The schema text of a large database takes milliseconds: it is made on the runtime.
asio::awaitable<tavix_core::Result<ai::SchemaSummary>> summary_of(std::shared_ptr<tavix_core::Session> session,
                                                                  std::string db) {
  auto loaded = co_await ai::context::schema(std::move(session), std::move(db));
  if (!loaded.ok()) co_return loaded.error();
  const auto& [catalog, rows] = *loaded;
  // Only the summary, the second half of the result, is passed on.
  co_return ai::schema_context(*catalog, rows, "", ai::kSchemaBudget).second;
}

bool apply_to(const QPointer<query::QueryTabView>& tab, const Edit& edit) {
  if (!tab) return false;
  auto* e = tab->editor();
  // The text goes in first, because the selection offsets count bytes of the new text.
  e->set_text_utf8(edit.text);
  // Equal offsets select nothing and just place the cursor.
  e->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(edit.from), static_cast<long>(edit.to));
  e->setFocus();
  return true;
}

// Database name and editor content are read afresh on each call, and a closed tab gives an empty
// name or no view. Session, environment and server version are read once, here.
TabLink link_of(query::QueryTabView* tab) {
  QPointer<query::QueryTabView> t(tab);
  TabLink link;
  link.database = [t] { return t ? t->database() : std::string(); };
  link.editor = [t] { return view_of(t); };
  link.apply = [t](const Edit& e) { return apply_to(t, e); };
  link.session = tab->session();
  if (link.session) {
    link.production = link.session->config().environment == tavix_core::config::Environment::Production;
    link.server_version = link.session->version();
  }
  return link;
}

}  // namespace

// Binds the model's needs to the running app. Settings are read from the cache on each call, so
// later changes are seen. Work on the session is spawned with `owner`, and its result goes to the
// given callback.
PanelServices live_services(QObject* owner, std::shared_ptr<tavix_core::Session> session,
                            std::shared_ptr<SettingsCache> cache) {
  PanelServices s;
  s.settings = [cache = std::move(cache)] { return cache->settings(); };
  s.prepare = [owner](ai::context::PrepareInput in, std::function<void(ai::context::PrepareResult)> done) {
    // Without a connection the answer comes at once, inside this call; callers must be ready for
    // both timings.
    if (!in.session) return done(ai::context::PrepareResult(std::string("This tab has no connection.")));
    ui::spawn<ai::context::PrepareResult>(owner, ai::context::prepare(std::move(in)),
                                          [done](tavix_core::Result<ai::context::PrepareResult> r) {
                                            // A failure is turned into a result holding the error
                                            // text, so `done` handles one type only.
                                            done(r.ok() ? std::move(*r) : ai::context::PrepareResult(r.error().text()));
                                          });
  };
  s.stream = [](ai::AiConfig c, std::string system, std::vector<ai::Message> messages) {
    return ai::stream(std::move(c), std::move(system), std::move(messages));
  };
  s.check = [owner, session](std::string db, std::string sql,
                             std::function<void(tavix_core::Result<std::string>)> done) {
    if (!session) return done(tavix_core::Error::message("No connection"));
    ui::spawn(owner, ai::context::explain(session, std::move(db), std::move(sql), false), done);
  };
  s.summary = [owner, session](std::string db, std::function<void(ai::SchemaSummary)> done) {
    if (!session) return;
    ui::spawn(owner, summary_of(session, std::move(db)), [done](tavix_core::Result<ai::SchemaSummary> r) {
      // `done` runs on success alone; a failed load is dropped without a message, as is a tab
      // without a session above.
      if (r.ok()) done(std::move(r).value());
    });
  };
  s.now = [] { return Clock::now(); };
  return s;
}

Registry::Registry(std::shared_ptr<SettingsCache> cache)
    : settings_(cache ? std::move(cache) : std::make_shared<SettingsCache>()) {}

Registry::~Registry() = default;

// Goes by the stored ids and not by the widget's visibility, which is also false for an open panel
// inside a hidden tab.
bool Registry::is_open(app::TabId id) const { return open_.count(id) > 0; }

// Opening also refreshes the schema and puts the cursor in the question field. Closing cancels the
// run, so none goes on behind a hidden panel, and gives the focus back to the editor.
void Registry::show(app::TabId id, query::QueryTabView* tab, bool open) {
  PanelWidget* p = ensure(id, tab);
  if (open) {
    open_.insert(id);
    p->show();
    p->model().refresh_schema();
    p->question()->setFocus();
  } else {
    open_.erase(id);
    p->model().cancel();
    p->refresh();
    p->hide();
    tab->editor()->setFocus();
  }
}

PanelWidget* Registry::ensure(app::TabId id, query::QueryTabView* tab) {
  // The panel is a child of its tab and is deleted with it, which leaves a null entry here; such
  // an entry counts as missing.
  if (auto it = panels_.find(id); it != panels_.end() && it->second) return it->second;
  std::erase_if(panels_, [](const auto& entry) { return entry.second.isNull(); });
  QPointer<query::QueryTabView> t(tab);
  // The panel's callbacks must not keep the registry alive, so they hold it weakly. This needs a
  // registry owned by a `shared_ptr`; otherwise the weak pointer is empty and the close button
  // does nothing.
  std::weak_ptr<Registry> weak = weak_from_this();
  auto on_close = [weak, id, t] {
    if (auto self = weak.lock(); self && t) self->show(id, t, false);
  };
  auto on_settings = [t, cache = settings_] {
    if (t) open_settings(t->window(), cache);
  };
  auto* panel =
      new PanelWidget(live_services(tab, tab->session(), settings_), link_of(tab), on_close, on_settings, tab);
  if (auto* layout = qobject_cast<QVBoxLayout*>(tab->layout())) {
    const int at = layout->indexOf(tab->editor());
    // Places the panel directly above the editor, or at the top if the editor is not in this
    // layout.
    layout->insertWidget(at < 0 ? 0 : at, panel);
  }
  panel->hide();
  panels_[id] = panel;
  return panel;
}

void Registry::toggle(app::TabId id, query::QueryTabView* tab) {
  QPointer<query::QueryTabView> t(tab);
  // The open state is read when the timer fires, so two quick toggles undo each other. The tab as
  // context drops the call if the tab is deleted first, and `self` keeps the registry until then.
  QTimer::singleShot(0, tab, [self = shared_from_this(), id, t] {
    if (t) self->show(id, t, !self->is_open(id));
  });
}

void Registry::ask_fix(app::TabId id, query::QueryTabView* tab, std::string sql, std::string error) {
  QPointer<query::QueryTabView> t(tab);
  // The strings are moved into the lambda because it runs after the caller has returned.
  QTimer::singleShot(0, tab, [self = shared_from_this(), id, t, sql = std::move(sql), error = std::move(error)] {
    if (!t) return;
    self->show(id, t, true);
    // `show` has already made the panel, so this returns the same one. `follow` is needed after
    // `start` to set the poll timer going.
    auto* p = self->ensure(id, t);
    p->model().start(ai::Task{ai::Task::Fix{sql, error}});
    p->follow();
  });
}

void Registry::attach(app::TabId id, query::QueryTabView* tab) {
  // cmd-j reaches the panel through the key map (ToggleAi); no shortcut here.
  QPointer<query::QueryTabView> t(tab);
  const auto dev = app::dev_env("TAVIX_DEV_AI");
  if (!dev) return;
  QTimer::singleShot(0, tab, [self = shared_from_this(), id, t, question = *dev] {
    // An existing entry means the panel was made before, so showing the tab again does not ask the
    // question twice.
    if (!t || self->panels_.count(id)) return;
    self->show(id, t, true);
    auto* p = self->ensure(id, t);
    // A single character, such as "1", only opens the panel; anything longer is also asked as a
    // question.
    if (question.size() >= 2) {
      p->question()->setText(QString::fromStdString(question));
      p->model().ask(question);
      p->follow();
    }
  });
}

void Registry::wire_tab(query::QueryTabView& view, query::model::QueryTabEnv& env) {
  QPointer<query::QueryTabView> w(&view);
  std::weak_ptr<Registry> weak = weak_from_this();
  // The environment's callbacks keep neither the registry nor the tab alive and do nothing once
  // either is gone. The tab's id is looked up at the time of the call.
  env.ai = [weak, w] {
    if (auto self = weak.lock(); self && w) self->toggle(w->entity_id(), w);
  };
  env.ask_fix = [weak, w](const std::string& sql, const std::string& error) {
    if (auto self = weak.lock(); self && w) self->ask_fix(w->entity_id(), w, sql, error);
  };
  env.shown = [weak, w] {
    if (auto self = weak.lock(); self && w) self->attach(w->entity_id(), w);
  };
}

}  // namespace tavix::ai_panel
