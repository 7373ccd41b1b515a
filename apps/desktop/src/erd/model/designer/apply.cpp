// The designer's review actions (Discard, Apply and its run) and the
// developer demo and apply hooks.

#include <fmt/format.h>

#include "erd/model/designer/state.hpp"
#include "erd/model/erd_tab.hpp"
#include "tavix/sql/confirm.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::erd::designer {

namespace ddl = tavix_core::ddl;

void State::log(const std::string& line) const {
  if (env_.log) env_.log(line);
}

bool State::has_errors() const {
  for (const auto& i : issues())
    if (i.issue.severity == ddl::Severity::Error) return true;
  return false;
}

// Drops the staged changes together with everything that could bring them back, then lets the tab
// rebuild. Only drafts without a server design lose their saved position, as tables that exist on
// the server stay in the diagram.
void State::discard_all(ErdTab& tab) {
  for (const auto& [k, d] : drafts_)
    if (!d.server) tab.saved.positions.erase(d.edited.name);
  drafts_.clear();
  // Queued edits and loads in flight go too, or a discarded edit comes back.
  pending_.clear();
  ++discards_;
  error_.reset();
  tab.after_edit();
}

// Checks run from cheap to intrusive: nothing happens without a catalog, during a running apply or
// with no statements; errors give a toast; then a prompt is shown if apply_prompt asks for one.
// Without a prompt the statements run at once.
void State::apply(ErdTab& tab) {
  if (!tab.catalog || applying_) return;
  auto statements = this->statements();
  if (statements.empty()) return;
  if (has_errors()) {
    tab.toast("Fix the errors in the review panel first");
    return;
  }
  auto prompt = apply_prompt(statements, tab.safe_mode(), tab.production());
  if (!prompt) {
    apply_now(tab, std::move(statements));
    return;
  }
  app::Modal m;
  m.kind = app::Modal::Kind::Confirm;
  m.title = std::move(prompt->title);
  m.body = copy_text(statements);
  m.ok_label = std::move(prompt->button);
  m.danger = true;
  // The modal can outlive the designer, so its callback holds a weak handle and does nothing once
  // that has expired. It also holds its own copy of the statements, so what runs is the list shown
  // in the modal, even if the drafts change meanwhile.
  std::weak_ptr<State*> alive = alive_;
  ErdTab* t = &tab;
  m.on_ok = std::make_shared<const std::function<void()>>([alive, t, statements] {
    // The designer dies before its tab: alive means the tab is there too.
    if (auto self = alive.lock()) (*self)->apply_now(*t, statements);
  });
  tab.show_modal(std::move(m));
}

// Opens a console, hands it the statements and ends in applied() on success and failure alike,
// provided the designer still exists. Callers must have done the confirming and error checks
// already.
void State::apply_now(ErdTab& tab, std::vector<std::string> statements) {
  if (!env_.apply || !env_.open_console) return;
  // Set before the console is requested, so a second apply() during the wait returns early.
  // applied() clears it again.
  applying_ = true;
  error_.reset();
  // Counted now because the list is moved into the callback below.
  const std::size_t total = statements.size();
  ErdTab* t = &tab;
  // The drafts as they are now give the same statements for another
  // server's string rules; statements that no longer match them run as they are.
  ddl::StatementBuilder build;
  if (env_.dialect && statements == statements_of(*env_.dialect, drafts_, env_.meta.server))
    build = [dialect = env_.dialect, drafts = drafts_](const ddl::ServerInfo& server) {
      return statements_of(*dialect, drafts, server);
    };
  with_console(
      [t, total, statements = std::move(statements), build = std::move(build)](State& s, const Opened& opened) mutable {
        if (!opened.console) {
          // Nothing ran: the first statement failed.
          RunResult failed;
          // Zero statements executed plus the opening error sends this case through the same
          // outcome handling as a failed run.
          failed.executed = ddl::Executed{0, opened.error};
          s.applied(*t, total, std::move(failed));
          return;
        }
        std::weak_ptr<State*> alive = s.alive_;
        s.env_.apply(opened.console, std::move(statements), std::move(build), [alive, t, total](RunResult result) {
          // A designer left (or left and entered again) meanwhile drops the result.
          if (auto self = alive.lock()) (*self)->applied(*t, total, std::move(result));
        });
      });
  tab.refresh_view();
}

// Clears the running flag first, then carries out what outcome_of decided. Drafts are emptied
// before after_edit() so that the tab rebuilds without them, and a reload comes after that.
void State::applied(ErdTab& tab, std::size_t total, RunResult result) {
  applying_ = false;
  Outcome o = outcome_of(result, total, env_.schema);
  if (!o.log.empty()) log(o.log);
  error_ = std::move(o.error);
  if (o.drop_drafts) drafts_.clear();
  if (o.close_review) review_ = false;
  if (o.toast) tab.toast(*o.toast);
  if (o.drop_drafts) tab.after_edit();
  if (o.reload) tab.load(true);
  tab.refresh_view();
}

// Runs the demo chosen by the variable at most once per State: "1" stages tables, "2" edits them,
// "link:..." opens a relationship. The connection and port checks come before demo_done_ is set,
// so a refused call doesn't use up the one run.
void State::run_hooks(ErdTab& tab) {
  auto demo = tab.dev_var("TAVIX_DEV_ERD_DEMO");
  if (!demo || !tavix_core::chars::is_valid_utf8(*demo)) return;
  if (!env_.dev_connection) {
    log("[erd] designer hooks act only on the developer connection\n");
    return;
  }
  if (env_.port == 3306) {
    log("[erd] designer hooks never run on port 3306\n");
    return;
  }
  if (demo_done_) return;
  demo_done_ = true;
  if (*demo == "1")
    demo_tables(tab);
  else if (*demo == "2")
    demo_edits(tab);
  else if (demo->rfind("link:", 0) == 0)
    demo_link(tab, demo->substr(5));
  arm_apply_hook(tab);
}

void State::demo_tables(ErdTab& tab) {
  if (!env_.dialect) return;
  const auto& d = *env_.dialect;
  auto authors = d.starter_table(env_.schema, env_.meta);
  authors.name = "erd_demo_authors";
  // The starter table's column count depends on the dialect, so it is capped here rather than
  // assumed: two columns for authors, one for posts.
  authors.columns.resize(std::min<std::size_t>(authors.columns.size(), 2));
  auto posts = d.starter_table(env_.schema, env_.meta);
  posts.name = "erd_demo_posts";
  posts.columns.resize(std::min<std::size_t>(posts.columns.size(), 1));
  auto author_id = d.new_column("author_id");
  // The foreign key column copies the type of the first authors column, so both ends of the
  // relationship match in any dialect.
  if (!authors.columns.empty()) author_id.ty = authors.columns[0].ty;
  // Must be nullable, because the key below uses SET NULL on delete.
  author_id.nullable = true;
  posts.columns.push_back(std::move(author_id));
  posts.columns.push_back(d.new_column("title"));
  posts.indexes.push_back(
      ddl::IndexDef::create("idx_erd_demo_posts_author_id", ddl::IndexKind::Index, {std::string("author_id")}));
  auto fk = ddl::ForeignKeyDef::create("fk_erd_demo_posts_author_id", {"author_id"}, "erd_demo_authors", {"id"});
  fk.on_update = "CASCADE";
  fk.on_delete = "SET NULL";
  posts.foreign_keys.push_back(std::move(fk));
  // Moves the counter past the two drafts added by hand.
  next_new_ += 2;
  drafts_["+demo1"] = Draft{std::move(authors), std::nullopt};
  drafts_["+demo2"] = Draft{std::move(posts), std::nullopt};
  review_ = true;
  // Puts the new tables right of the existing content. With a right edge of 800 and a top of 100,
  // authors lands at (960, 100) and posts at (1320, 140); an empty diagram starts from 0, 0.
  auto box = tab.content_bounds();
  const float right = box ? box->right() : 0, top = box ? box->y : 0;
  tab.saved.positions["erd_demo_authors"] = {right + 160, top};
  tab.saved.positions["erd_demo_posts"] = {right + 520, top + 40};
  tab.after_edit();
  tab.jump_to("erd_demo_posts", false);
}

// Stages changes to the two tables that demo_tables names: new columns, a changed type, a replaced
// foreign key and a unique index. Each edit returns true to report a change.
void State::demo_edits(ErdTab& tab) {
  const ddl::Dialect* dialect = env_.dialect;
  if (!dialect) return;
  tab.with_design("erd_demo_posts", [dialect](ErdTab&, ddl::TableDesign& d) {
    auto published = dialect->new_column("published_at");
    // PostgreSQL has no DATETIME: its timestamp is the same column.
    published.ty = dialect->parse_type(dialect->type_spec("DATETIME") ? "datetime" : "timestamp");
    d.columns.push_back(std::move(published));
    for (auto& c : d.columns)
      if (c.name == "title") {
        c.ty = dialect->parse_type("varchar(200)");
        c.nullable = false;
        // A NOT NULL column can't keep a NULL default, so that default is cleared along with the
        // nullability.
        if (c.default_value.kind == ddl::DefaultValue::Kind::Null) c.default_value = {};
        break;
      }
    for (auto it = d.foreign_keys.begin(); it != d.foreign_keys.end(); ++it)
      if (it->name == "fk_erd_demo_posts_author_id") {
        d.foreign_keys.erase(it);
        // The erase invalidates the iterator, so the loop has to stop here.
        break;
      }
    auto fk = ddl::ForeignKeyDef::create("fk_erd_demo_posts_author", {"author_id"}, "erd_demo_authors", {"id"});
    fk.on_delete = "CASCADE";
    d.foreign_keys.push_back(std::move(fk));
    return true;
  });
  tab.with_design("erd_demo_authors", [dialect](ErdTab&, ddl::TableDesign& d) {
    auto email = dialect->new_column("email");
    email.ty = dialect->parse_type("varchar(190)");
    d.columns.push_back(std::move(email));
    d.indexes.push_back(ddl::IndexDef::create("uq_erd_demo_authors_email", ddl::IndexKind::Unique, {"email"}));
    return true;
  });
  review_ = true;
  tab.jump_to("erd_demo_posts", false);
}

// Reads "table.column>table" or "table.column>table.column". For "posts.author_id>authors" the
// source gives a table and a column, the target only a table. A spec without ">", or with an
// unknown source or target table, does nothing.
void State::demo_link(ErdTab& tab, const std::string& spec) {
  const auto gt = spec.find('>');
  if (gt == std::string::npos) return;
  auto side = [&](const std::string& text) -> std::pair<std::optional<std::size_t>, std::optional<std::size_t>> {
    const auto dot = text.find('.');
    auto t = tab.model->table(text.substr(0, dot));
    // Without a dot, substr took the whole text as the table name and there is no column to look
    // for.
    if (!t || dot == std::string::npos) return {t, std::nullopt};
    const auto& cols = tab.model->tables[*t].columns;
    for (std::size_t c = 0; c < cols.size(); ++c)
      if (tavix_core::chars::iequals(cols[c].name, text.substr(dot + 1))) return {t, c};
    return {t, std::nullopt};
  };
  auto [st, sc] = side(spec.substr(0, gt));
  auto [tt, tc] = side(spec.substr(gt + 1));
  // The source needs a column; the target column may be missing, which links to the table as a
  // whole.
  if (!st || !sc || !tt) return;
  const auto& b = *tab.canvas_bounds;
  tab.pointer = std::pair<float, float>{b.x + 300, b.y + 160};
  tab.pending_link = {*st, *sc, *tt, tc};
  tab.jump_to(tab.model->tables[*tt].name, false);
}

// Schedules a delayed apply that logs each statement with its confirmation text before running the
// list. Nothing is scheduled unless the variable is exactly "1" and a timer is available.
void State::arm_apply_hook(ErdTab& tab) {
  if (tab.dev_var("TAVIX_DEV_ERD_APPLY") != std::optional<std::string>("1") || !env_.after) return;
  std::weak_ptr<State*> alive = alive_;
  ErdTab* t = &tab;
  env_.after(2500, [alive, t] {
    // The designer may be gone when the timer fires, so the handle is checked before the tab is
    // touched.
    auto self = alive.lock();
    if (!self) return;
    State& s = **self;
    if (s.applying_) {
      s.log("[erd] apply hook refused: an apply is running\n");
      return;
    }
    auto statements = s.statements();
    for (const auto& sql : statements) {
      auto c = tavix_core::sql::confirmation(sql, t->safe_mode(), t->production());
      std::string shown = "None";
      if (c) {
        std::string escaped;
        // Quotes and backslashes are escaped so that the logged text stays one quoted value: say
        // "x" is logged as Some("say \"x\"").
        for (char ch : *c) {
          if (ch == '"' || ch == '\\') escaped += '\\';
          escaped += ch;
        }
        shown = "Some(\"" + escaped + "\")";
      }
      s.log(fmt::format("[erd] {};\n[erd]   confirmation: {}\n", sql, shown));
    }
    s.apply_now(*t, std::move(statements));
  });
}

}  // namespace tavix::erd::designer
