#include "ai_panel/registry.hpp"
#include "query/core/query_tab.hpp"

#include <QApplication>

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <set>

#include "ai_panel/panel_widget.hpp"
#include "ai_panel/settings_cache.hpp"
#include "ai_panel/settings_dialog.hpp"
#include "app/env.hpp"
#include "app/spawn.hpp"
#include "query/core/query_tab.hpp"
#include "query/query_tab.hpp"
#include "tavix/ai/context.hpp"
#include "tavix/session/session.hpp"

namespace tavix::ai_panel {

namespace {

namespace ai = tavix_core::ai;

thread_local std::set<app::TabId> OPEN;
thread_local std::map<app::TabId, QPointer<PanelWidget>> PANELS;
thread_local std::function<void(QWidget*)> OPEN_SETTINGS;

// The editor's text, selection and cursor in bytes (the editor is UTF-8).
std::optional<EditorView> view_of(const QPointer<query::QueryTab>& tab) {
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
  co_return ai::schema_context(*catalog, rows, "", ai::kSchemaBudget).second;
}

bool apply_to(const QPointer<query::QueryTab>& tab, const Edit& edit) {
  if (!tab) return false;
  auto* e = tab->editor();
  e->set_text_utf8(edit.text);
  e->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(edit.from), static_cast<long>(edit.to));
  e->setFocus();
  return true;
}

TabLink link_of(query::QueryTab* tab) {
  QPointer<query::QueryTab> t(tab);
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

void show(app::TabId id, query::QueryTab* tab, bool open) {
  PanelWidget* p = ensure(id, tab);
  if (open) {
    OPEN.insert(id);
    p->show();
    p->model().refresh_schema();
    p->question()->setFocus();
  } else {
    OPEN.erase(id);
    p->model().cancel();
    p->refresh();
    p->hide();
    tab->editor()->setFocus();
  }
}

}  // namespace

PanelServices live_services(QObject* owner, std::shared_ptr<tavix_core::Session> session) {
  PanelServices s;
  s.settings = [] { return settings(); };
  s.prepare = [owner](ai::context::PrepareInput in, std::function<void(ai::context::PrepareResult)> done) {
    if (!in.session) return done(ai::context::PrepareResult(std::string("This tab has no connection.")));
    ui::spawn<ai::context::PrepareResult>(owner, ai::context::prepare(std::move(in)),
                                          [done](tavix_core::Result<ai::context::PrepareResult> r) {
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
      if (r.ok()) done(std::move(r).value());
    });
  };
  s.now = [] { return Clock::now(); };
  return s;
}

bool is_open(app::TabId id) { return OPEN.count(id) > 0; }

PanelWidget* ensure(app::TabId id, query::QueryTab* tab) {
  if (auto it = PANELS.find(id); it != PANELS.end() && it->second) return it->second;
  std::erase_if(PANELS, [](const auto& entry) { return entry.second.isNull(); });
  QPointer<query::QueryTab> t(tab);
  auto on_close = [id, t] {
    if (t) show(id, t, false);
  };
  auto on_settings = [t] {
    if (!t) return;
    if (OPEN_SETTINGS)
      OPEN_SETTINGS(t->window());
    else
      open_settings(t->window());
  };
  auto* panel = new PanelWidget(live_services(tab, tab->session()), link_of(tab), on_close, on_settings, tab);
  if (auto* layout = qobject_cast<QVBoxLayout*>(tab->layout())) {
    const int at = layout->indexOf(tab->editor());
    layout->insertWidget(at < 0 ? 0 : at, panel);
  }
  panel->hide();
  PANELS[id] = panel;
  return panel;
}

void toggle(app::TabId id, query::QueryTab* tab) {
  QPointer<query::QueryTab> t(tab);
  QTimer::singleShot(0, tab, [id, t] {
    if (t) show(id, t, !is_open(id));
  });
}

void ask_fix(app::TabId id, query::QueryTab* tab, std::string sql, std::string error) {
  QPointer<query::QueryTab> t(tab);
  QTimer::singleShot(0, tab, [id, t, sql = std::move(sql), error = std::move(error)] {
    if (!t) return;
    show(id, t, true);
    auto* p = ensure(id, t);
    p->model().start(ai::Task{ai::Task::Fix{sql, error}});
    p->follow();
  });
}

void attach(app::TabId id, query::QueryTab* tab) {
  // cmd-j reaches the panel through the key map (ToggleAi); no shortcut here.
  QPointer<query::QueryTab> t(tab);
  const auto dev = app::dev_env("TAVIX_DEV_AI");
  if (!dev) return;
  QTimer::singleShot(0, tab, [id, t, question = *dev] {
    if (!t || PANELS.count(id)) return;
    show(id, t, true);
    auto* p = ensure(id, t);
    if (question.size() >= 2) {
      p->question()->setText(QString::fromStdString(question));
      p->model().ask(question);
      p->follow();
    }
  });
}

void wire_query_hooks() {
  query::QueryTab::shown_hook = [](query::QueryTab& w) { attach(w.entity_id(), &w); };
  query::model::QueryTab::ai_hook = [](query::model::QueryTab& model) {
    if (auto* w = query::QueryTab::showing(model)) toggle(w->entity_id(), w);
  };
  query::model::QueryTab::ask_fix_hook = [](query::model::QueryTab& model, const std::string& sql,
                                            const std::string& error) {
    if (auto* w = query::QueryTab::showing(model)) ask_fix(w->entity_id(), w, sql, error);
  };
}

void set_settings_opener(std::function<void(QWidget*)> open) { OPEN_SETTINGS = std::move(open); }

}  // namespace tavix::ai_panel
