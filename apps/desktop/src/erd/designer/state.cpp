/*
 * Keeps unapplied table changes as drafts and turns them into diagram tables, SQL statements and
 * validation issues. An edit of a table is a lambda given to stage, which runs it at once if the
 * table has a draft, or queues it until the design is loaded; finish then creates the draft and
 * runs the queue. Afterwards settle removes drafts that equal the server's design again, and the
 * tab is told if something changed. Drafts are keyed by server name, or by a made-up key for new
 * tables, so a rename never moves a draft and key_for has to resolve the names callers use.
 */
#include "erd/designer/state.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "erd/erd_tab.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::erd::designer {

namespace ddl = tavix_core::ddl;
using tavix_core::chars::iequals;

namespace {

bool in_primary(const ddl::TableDesign& d, const std::string& column) {
  for (const auto& ix : d.indexes)
    if (ix.kind == ddl::IndexKind::Primary)
      for (const auto& c : ix.column_names())
        if (c == column) return true;
  return false;
}

// `except` is compared by address, so it has to point into d.columns itself; with a pointer to a
// copy, a column would clash with itself.
bool has_column_ci(const ddl::TableDesign& d, const std::string& name, const ddl::ColumnDef* except) {
  for (const auto& c : d.columns)
    if (&c != except && iequals(c.name, name)) return true;
  return false;
}

enum class Phase : std::uint8_t { FkDrop, Main, FkAdd };

// Where an ALTER statement runs: foreign-key drops first, additions last,
// so a key never refers to a table created later or a column dropped earlier.
Phase phase_of(const std::string& sql, const ddl::TableDesign& from, const ddl::TableDesign& to,
               const ddl::Dialect& dialect) {
  const bool fk = sql.find("FOREIGN KEY") != std::string::npos;
  // Judged from the statement's text. The DROP CONSTRAINT form doesn't say what kind of constraint
  // it names, so the name is looked up among the keys of `from` that `to` no longer holds
  // unchanged. Dropping a check constraint therefore stays in Main.
  if (sql.find("DROP") != std::string::npos) {
    if (fk) return Phase::FkDrop;
    for (const auto& old : from.foreign_keys) {
      bool kept = std::any_of(to.foreign_keys.begin(), to.foreign_keys.end(),
                              [&](const ddl::ForeignKeyDef& k) { return k == old; });
      if (!kept && sql.find("DROP CONSTRAINT " + dialect.quote_ident(old.name)) != std::string::npos)
        return Phase::FkDrop;
    }
  }
  if (fk && sql.find("ADD") != std::string::npos) return Phase::FkAdd;
  return Phase::Main;
}

}  // namespace

ddl::ColumnDef* find_column(ddl::TableDesign& design, const std::string& name) {
  for (auto& c : design.columns)
    if (c.name == name) return &c;
  return nullptr;
}

// Load callbacks hold a weak pointer to alive_, which expires with this object; that is how a late
// result is dropped instead of reaching a destroyed State.
State::State(StateEnv env) : env_(std::move(env)), alive_(std::make_shared<State*>(this)) {}

std::vector<std::pair<std::string, const Draft*>> State::drafts() const {
  std::vector<std::pair<std::string, const Draft*>> out;
  out.reserve(drafts_.size());
  for (const auto& [k, d] : drafts_) out.emplace_back(k, &d);
  return out;
}

// Edited names are searched first. With the server table users renamed to people, people gives the
// key users, while users gives nothing although drafts_ holds that key.
std::optional<std::string> State::key_for(const std::string& table) const {
  for (const auto& [k, d] : drafts_)
    if (d.edited.name == table) return k;
  // A server table renamed away keeps its key only under the new name.
  auto it = drafts_.find(table);
  if (it != drafts_.end() && !it->second.server) return table;
  return std::nullopt;
}

// Pairs columns by id, so a rename shows as one changed column and not as a dropped plus a new
// one. Dropped columns stay in the result, after the edited ones.
tavix_core::erd::ErdTable State::table_from(const Draft& draft, Overlay& overlay) const {
  const auto& e = draft.edited;
  tavix_core::erd::ErdTable t{e.name, {}};
  auto type_text = [&](const ddl::ColumnDef& c) {
    return env_.dialect ? tavix_core::chars::lowered(env_.dialect->type_sql(c.ty)) : c.ty.name;
  };
  auto add = [&](const ddl::ColumnDef& c, St st) {
    tavix_core::erd::ErdColumn col;
    col.name = c.name;
    col.type_text = type_text(c);
    col.nullable = c.nullable;
    // A dropped column is no longer in the edited design, so the server's is asked. St::Dropped is
    // passed only past the check that a server design exists.
    col.pk = in_primary(st == St::Dropped ? *draft.server : e, c.name);
    t.columns.push_back(std::move(col));
    if (st != St::None) overlay.columns[{e.name, c.name}] = st;
  };
  if (!draft.server) {
    overlay.tables[e.name] = St::New;
    for (const auto& c : e.columns) add(c, St::New);
    return t;
  }
  const auto& s = *draft.server;
  bool changed = e.name != s.name || !(e.columns.size() == s.columns.size());
  for (const auto& c : e.columns) {
    const ddl::ColumnDef* was = nullptr;
    for (const auto& o : s.columns)
      if (o.id == c.id) was = &o;
    St st = St::None;
    if (!was)
      st = St::New;
    else if (was->name != c.name || !was->same_definition(c) || in_primary(s, was->name) != in_primary(e, c.name))
      st = St::Changed;
    if (st != St::None) changed = true;
    add(c, st);
  }
  for (const auto& o : s.columns)
    if (std::none_of(e.columns.begin(), e.columns.end(), [&](const ddl::ColumnDef& c) { return c.id == o.id; })) {
      changed = true;
      add(o, St::Dropped);
    }
  if (changed || e.indexes != s.indexes || e.foreign_keys != s.foreign_keys || e.options != s.options)
    overlay.tables[e.name] = St::Changed;
  // A key without an original name was added in the draft; a server key whose id is gone was
  // dropped. Both are filed under the edited table name, the one the returned table carries.
  for (const auto& fk : e.foreign_keys)
    if (!fk.original_name) overlay.edges[{e.name, fk.name}] = St::New;
  for (const auto& fk : s.foreign_keys)
    if (std::none_of(e.foreign_keys.begin(), e.foreign_keys.end(),
                     [&](const ddl::ForeignKeyDef& k) { return k.id == fk.id; }))
      overlay.edges[{e.name, fk.name}] = St::Dropped;
  return t;
}

// Sorts the statements of all drafts together, not table by table. If orders gets a key to a new
// table users, the create lands in main and the key in adds, so users exists by then whatever the
// order of the drafts.
std::vector<std::string> State::statements() const {
  std::vector<std::string> drops, main, adds;
  if (!env_.dialect) return {};
  const auto& server = env_.meta.server;
  for (const auto& [k, d] : drafts_) {
    if (!d.server) {
      main.push_back(env_.dialect->create_sql(d.edited, server));
      continue;
    }
    for (auto& sql : env_.dialect->alter_sql(*d.server, d.edited, server).value_or(std::vector<std::string>{})) {
      switch (phase_of(sql, *d.server, d.edited, *env_.dialect)) {
        case Phase::FkDrop:
          drops.push_back(std::move(sql));
          break;
        case Phase::Main:
          main.push_back(std::move(sql));
          break;
        case Phase::FkAdd:
          adds.push_back(std::move(sql));
          break;
      }
    }
  }
  drops.insert(drops.end(), std::make_move_iterator(main.begin()), std::make_move_iterator(main.end()));
  drops.insert(drops.end(), std::make_move_iterator(adds.begin()), std::make_move_iterator(adds.end()));
  return drops;
}

std::vector<DraftIssue> State::issues() const {
  std::vector<DraftIssue> out;
  if (!env_.dialect) return out;
  for (const auto& [k, d] : drafts_) {
    ddl::ValidationContext ctx{env_.meta, env_.catalog.get(), d.server ? &*d.server : nullptr};
    for (auto& i : env_.dialect->validate(d.edited, ctx).value_or(std::vector<ddl::Issue>{}))
      out.push_back({k, std::move(i)});
  }
  return out;
}

// A catalog name counts as taken while its table has no draft; otherwise the edited name decides,
// so renaming a server table away frees its old name. Case is ignored: beside New_Table and
// new_table_2 the result is new_table_3.
std::string State::free_table_name() const {
  auto taken = [&](const std::string& name) {
    for (const auto& [k, d] : drafts_)
      if (iequals(d.edited.name, name)) return true;
    if (env_.catalog)
      for (const auto& t : env_.catalog->tables)
        if (iequals(t, name) && !key_for(t).has_value() && !drafts_.count(t)) return true;
    return false;
  };
  if (!taken("new_table")) return "new_table";
  for (int n = 2;; ++n)
    if (auto name = fmt::format("new_table_{}", n); !taken(name)) return name;
}

// Toggling null twice, for example, brings a draft back to the server's design, and it goes away
// here. New tables have no server design and stay. Draft pointers taken earlier may dangle
// afterwards.
void State::settle() {
  for (auto it = drafts_.begin(); it != drafts_.end();)
    it = it->second.server && it->second.edited == *it->second.server ? drafts_.erase(it) : std::next(it);
}

Draft* State::draft(const std::string& table) {
  auto k = key_for(table);
  return k ? &drafts_.at(*k) : nullptr;
}

// `edit` returns whether it changed something, which decides if the tab is told. It may run long
// after this call has returned, so it has to hold its arguments by value.
void State::stage(ErdTab& tab, const std::string& table, Edit edit) {
  if (Draft* d = draft(table)) {
    bool changed = edit(tab, d->edited);
    // May erase the draft, so `d` must not be used past this point.
    settle();
    if (changed) tab.after_edit();
    return;
  }
  if (drafts_.count(table) || !env_.load) {
    // A server table renamed away, or nothing to load it with.
    tab.toast(fmt::format("Table {} wasn't found", table));
    return;
  }
  auto& queue = pending_[table];
  // Queued before the load starts, since the load may call back before it returns. Later edits of
  // the same table join the queue and share that load.
  queue.push_back(std::move(edit));
  if (queue.size() > 1) return;
  std::weak_ptr<State*> alive = alive_;
  ErdTab* t = &tab;
  env_.load(table, [alive, t, table](Loaded loaded) {
    if (auto self = alive.lock()) (*self)->finish(*t, table, std::move(loaded));
  });
}

void State::finish(ErdTab& tab, const std::string& table, Loaded loaded) {
  auto node = pending_.extract(table);
  if (node.empty()) return;
  // The first load that brings server data sets it; later ones don't replace it.
  if (loaded.meta && !have_meta_) {
    env_.meta = std::move(*loaded.meta);
    have_meta_ = true;
  }
  if (!loaded.design) {
    tab.toast(loaded.error.empty() ? fmt::format("Table {} wasn't found", table)
                                   : fmt::format("Couldn't load {}: {}", table, loaded.error));
    return;
  }
  if (!draft(table)) {
    auto& d = drafts_[table];
    // Copied before the next line moves the design away. Both sides start equal, so if no edit
    // changes anything, settle removes the draft again.
    d.server = *loaded.design;
    d.edited = std::move(*loaded.design);
  }
  bool changed = false;
  // The draft is looked up anew for each edit, since an earlier one can rename the table or erase
  // drafts. `edit` stands left of the || so that it runs even when `changed` is already true.
  for (auto& edit : node.mapped())
    if (Draft* d = draft(table)) changed = edit(tab, d->edited) || changed;
  settle();
  if (changed) tab.after_edit();
}

void State::new_table(ErdTab& tab, float, float) {
  if (!env_.dialect) return;
  auto design = env_.dialect->starter_table(env_.schema, env_.meta);
  design.name = free_table_name();
  // The running number keeps the key independent of the table's name, which the user may change.
  drafts_[fmt::format("+{}", next_new_++)] = Draft{std::move(design), std::nullopt};
  tab.after_edit();
}

// Counts up from the number of columns plus one, ignoring case: with three columns, one of them
// COLUMN_4, the new one is column_5. The name is picked when the edit runs, so queued additions
// don't collide.
void State::add_column(ErdTab& tab, const std::string& table) {
  stage(tab, table, [this](ErdTab&, ddl::TableDesign& d) {
    std::size_t n = d.columns.size() + 1;
    std::string name = fmt::format("column_{}", n);
    while (has_column_ci(d, name, nullptr)) name = fmt::format("column_{}", ++n);
    d.columns.push_back(env_.dialect ? env_.dialect->new_column(name) : ddl::ColumnDef::create(name, {}));
    return true;
  });
}

void State::link(ErdTab& tab, std::size_t, std::size_t, std::size_t, std::optional<std::size_t>) {
  tab.toast("Relationships can't be drawn yet");
}

void State::drop_fk(ErdTab& tab, const std::string& table, const std::string& constraint) {
  stage(tab, table, [constraint](ErdTab&, ddl::TableDesign& d) {
    return std::erase_if(d.foreign_keys, [&](const ddl::ForeignKeyDef& k) { return k.name == constraint; }) > 0;
  });
}

// Replaces the whole primary key: a key over two columns becomes one over `column` alone, placed
// first among the indexes.
void State::set_primary(ErdTab& tab, const std::string& table, const std::string& column) {
  stage(tab, table, [column](ErdTab&, ddl::TableDesign& d) {
    auto* c = find_column(d, column);
    if (!c) return false;
    c->nullable = false;
    std::erase_if(d.indexes, [](const ddl::IndexDef& ix) { return ix.kind == ddl::IndexKind::Primary; });
    d.indexes.insert(d.indexes.begin(), ddl::IndexDef::create("PRIMARY", ddl::IndexKind::Primary, {column}));
    return true;
  });
}

void State::toggle_null(ErdTab& tab, const std::string& table, const std::string& column) {
  stage(tab, table, [column](ErdTab& t, ddl::TableDesign& d) {
    auto* c = find_column(d, column);
    if (!c) return false;
    if (in_primary(d, column)) {
      t.toast(fmt::format("{} is part of the primary key", column));
      return false;
    }
    c->nullable = !c->nullable;
    return true;
  });
}

// Foreign keys that depend on the column go in three steps: those in other drafts, the table's
// own, and those of child tables without a draft, which the catalog names and stage loads first.
void State::drop_column(ErdTab& tab, const std::string& table, const std::string& column) {
  stage(tab, table, [this, column](ErdTab& t, ddl::TableDesign& d) {
    auto* c = find_column(d, column);
    if (!c) return false;
    // Copied, because `uses` also goes into edits of child tables that can run after this one has
    // returned.
    const std::string name = d.name;
    auto uses = [name, column](const ddl::ForeignKeyDef& k) {
      return k.ref_table == name && std::count(k.ref_columns.begin(), k.ref_columns.end(), column) > 0;
    };
    // Keys of other tables that use the column go with it.
    for (auto& [k, other] : drafts_)
      if (&other.edited != &d) std::erase_if(other.edited.foreign_keys, uses);
    std::erase_if(d.foreign_keys, [&](const ddl::ForeignKeyDef& k) {
      return std::count(k.columns.begin(), k.columns.end(), column) > 0;
    });
    // The catalog knows the table by its server name, and a new table has none. Children with a
    // draft were handled above, so the loop skips them, along with self-references.
    const std::optional<std::string> server_name = d.original_name;
    d.remove_column(c->id);
    // Staged after the change: a load finishing at once settles the drafts.
    if (env_.catalog && server_name)
      for (const auto& fk : env_.catalog->foreign_keys)
        if (fk.ref_table == *server_name && (fk.ref_schema.empty() || fk.ref_schema == env_.catalog->database) &&
            fk.table != *server_name && std::count(fk.ref_columns.begin(), fk.ref_columns.end(), column) &&
            !key_for(fk.table) && !drafts_.count(fk.table))
          stage(t, fk.table,
                [uses](ErdTab&, ddl::TableDesign& child) { return std::erase_if(child.foreign_keys, uses) > 0; });
    return true;
  });
}

void State::rename_table(ErdTab& tab, const std::string& table, const std::string& name) {
  stage(tab, table, [name](ErdTab&, ddl::TableDesign& d) {
    if (d.name == name) return false;
    d.name = name;
    return true;
  });
}

// `c` is left out of the clash check, so changing just the case, id to ID, works, while another
// column's name is refused in any case.
void State::rename_column(ErdTab& tab, const std::string& table, const std::string& column, const std::string& name) {
  stage(tab, table, [column, name](ErdTab&, ddl::TableDesign& d) {
    auto* c = find_column(d, column);
    if (!c || name.empty() || c->name == name || has_column_ci(d, name, c)) return false;
    d.rename_column(c->id, name);
    return true;
  });
}

// Checked before staging, so a refused type loads no table and the lambda can count on a dialect.
void State::retype(ErdTab& tab, const std::string& table, const std::string& column, const std::string& type) {
  if (!env_.dialect || type_error(type)) return;
  stage(tab, table, [this, column, type](ErdTab&, ddl::TableDesign& d) {
    auto* c = find_column(d, column);
    if (!c) return false;
    auto ty = env_.dialect->parse_type(type);
    if (ty == c->ty) return false;
    c->ty = std::move(ty);
    // Auto-increment survives a change between integer types but not one to, say, a text type.
    const auto* spec = env_.dialect->type_spec(c->ty.name);
    if (c->auto_increment && (!spec || spec->family != ddl::Family::Integer)) c->auto_increment = false;
    return true;
  });
}

std::optional<std::string> State::type_error(const std::string& type) const {
  if (!env_.dialect) return std::nullopt;
  auto text = tavix_core::chars::trim_space(type);
  if (text.empty()) return "Type can't be empty";
  auto ty = env_.dialect->parse_type(text);
  if (!env_.dialect->type_spec(ty.name)) return fmt::format("Unknown type {}", ty.name);
  // The dialect's own checks on a one-column table.
  ddl::TableDesign probe;
  probe.schema = env_.schema;
  probe.name = "t";
  probe.columns.push_back(ddl::ColumnDef::create("c", ty));
  const std::uint32_t id = probe.columns.back().id;
  ddl::ValidationContext ctx{env_.meta, nullptr, nullptr};
  // The probe has no key and no other columns, so the dialect may also report things unrelated to
  // the type. Just errors on this column's type, length, scale or values count.
  for (const auto& i : env_.dialect->validate(probe, ctx).value_or(std::vector<ddl::Issue>{}))
    if (i.severity == ddl::Severity::Error && i.target.kind == ddl::IssueTarget::Kind::Column && i.target.id == id &&
        (i.field == ddl::IssueField::Type || i.field == ddl::IssueField::Length || i.field == ddl::IssueField::Scale ||
         i.field == ddl::IssueField::Values))
      return i.message;
  return std::nullopt;
}

// Takes the name the table shows now, and hands the removed draft over to the caller.
std::optional<Draft> State::discard(const std::string& table) {
  auto k = key_for(table);
  if (!k) return std::nullopt;
  auto node = drafts_.extract(*k);
  return std::move(node.mapped());
}

}  // namespace tavix::erd::designer
