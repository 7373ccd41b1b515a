/*
 * Holds the designer's staged edits as drafts: a server design beside its edited copy, or an
 * edited design alone for a new table. An edit is a function over a design that returns whether it
 * changed anything; `stage` runs it at once on an existing draft, or queues it by table until a
 * console is open and the design is loaded, when `finish` replays the queue. The drawn tables, the
 * SQL and the validation issues are all derived from the drafts on demand. Results can arrive
 * late, so callbacks check that the state still lives and that no discard came between.
 */
#include "erd/model/designer/state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "erd/model/erd_tab.hpp"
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

// `except` is compared by address, so it must point into `d.columns` itself; a pointer to a copy
// would exclude nothing.
bool has_column_ci(const ddl::TableDesign& d, const std::string& name, const ddl::ColumnDef* except) {
  for (const auto& c : d.columns)
    if (&c != except && iequals(c.name, name)) return true;
  return false;
}

// The catalog as the staged designs would leave it, for the checks: each
// draft's columns under its new name, keyed by its own keys ("PRI" for the
// primary key, "UNI" for the first column of a unique key, as the loaders
// mark them). Only the tables a check reads are copied: those the drafts
// reference. The table list has each draft under its new name (a table
// created in the same change exists for the checks); foreign keys stay as
// loaded.
tavix_core::Catalog staged_catalog(const tavix_core::Catalog& loaded, const ddl::Dialect& dialect,
                                   const std::map<std::string, Draft>& drafts) {
  tavix_core::Catalog out;
  out.database = loaded.database;
  out.driver = loaded.driver;
  out.tables = loaded.tables;
  std::set<std::string> referenced;
  for (const auto& [k, d] : drafts)
    for (const auto& fk : d.edited.foreign_keys) referenced.insert(tavix_core::chars::lowered(fk.ref_table));
  // Names are matched in lower case on both sides, so a key that references `Users` still finds
  // the loaded table `users`. The copy keeps the loaded spelling as its key.
  for (const auto& table : loaded.tables)
    if (referenced.count(tavix_core::chars::lowered(table))) out.table_columns[table] = loaded.columns(table);
  // Every old name goes before any new one is added: two tables may swap names.
  for (const auto& [k, d] : drafts)
    if (d.server) {
      // With a renamed to b and b to a, erasing and adding in one loop would add b for the first
      // draft and then erase it again for the second.
      out.table_columns.erase(d.server->name);
      std::erase(out.tables, d.server->name);
    }
  for (const auto& [k, d] : drafts) {
    // The name can still be in the list when a loaded table without a draft has it; the list then
    // keeps one entry.
    if (std::find(out.tables.begin(), out.tables.end(), d.edited.name) == out.tables.end())
      out.tables.push_back(d.edited.name);
    std::vector<tavix_core::ColumnInfo> columns;
    for (const auto& c : d.edited.columns) {
      tavix_core::ColumnInfo info;
      info.name = c.name;
      info.column_type = info.data_type = dialect.type_sql(c.ty);
      info.nullable = c.nullable;
      info.charset = c.charset;
      info.collation = c.collation;
      if (in_primary(d.edited, c.name)) {
        info.key = "PRI";
      } else {
        // Only the leading part counts, and only when it is a plain column: a unique key on
        // (email, tenant) marks email alone, and one that starts with an expression marks nothing.
        for (const auto& ix : d.edited.indexes)
          if (ix.kind == ddl::IndexKind::Unique && !ix.parts.empty() && ix.parts.front().expression.empty() &&
              ix.parts.front().column == c.name)
            info.key = "UNI";
      }
      columns.push_back(std::move(info));
    }
    out.table_columns[d.edited.name] = std::move(columns);
  }
  return out;
}

}  // namespace

// The pointer goes into `design.columns`, so adding or removing a column can invalidate it. The
// name must match in case, and null means there is no such column.
ddl::ColumnDef* find_column(ddl::TableDesign& design, const std::string& name) {
  for (auto& c : design.columns)
    if (c.name == name) return &c;
  return nullptr;
}

// `alive_` is the only strong handle made here; callbacks hold weak ones, which expire when the
// state is destroyed and tell a late result to do nothing.
State::State(StateEnv env) : env_(std::move(env)), alive_(std::make_shared<State*>(this)) {}

// The pointers refer to the map's own entries: they outlast changes to other drafts, but not the
// removal of their own, as by `settle` or `discard`.
std::vector<std::pair<std::string, const Draft*>> State::drafts() const {
  std::vector<std::pair<std::string, const Draft*>> out;
  out.reserve(drafts_.size());
  for (const auto& [k, d] : drafts_) out.emplace_back(k, &d);
  return out;
}

// The current name wins over the map key. After server table a is renamed to b, "b" gives the key
// "a", while "a" gives nothing, as no table has that name in the staged change. The key of a new
// table, such as "+1", gives itself.
std::optional<std::string> State::key_for(const std::string& table) const {
  for (const auto& [k, d] : drafts_)
    if (d.edited.name == table) return k;
  // A server table renamed away keeps its key only under the new name.
  auto it = drafts_.find(table);
  if (it != drafts_.end() && !it->second.server) return table;
  return std::nullopt;
}

// Builds the table as the diagram draws it and records in `overlay` what differs from the server.
// Overlay entries use the edited table name, also for dropped columns and keys, so that they land
// on the table that is drawn.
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
    // A dropped column is no longer in the edited key, so its key mark comes from the server
    // design. Only drafts with a server design reach this with Dropped, which is why the
    // dereference holds.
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
    // Columns are paired by id, not name: renaming id to uid shows one changed column instead of a
    // drop and an addition.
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
  // Dropped columns are still added to the drawn table, after the remaining ones, so that the user
  // can see what will go.
  for (const auto& o : s.columns)
    if (std::none_of(e.columns.begin(), e.columns.end(), [&](const ddl::ColumnDef& c) { return c.id == o.id; })) {
      changed = true;
      add(o, St::Dropped);
    }
  // Covers changes that no column shows, such as an index or a table option. Without it those
  // tables would carry no mark.
  if (changed || e.indexes != s.indexes || e.foreign_keys != s.foreign_keys || e.options != s.options)
    overlay.tables[e.name] = St::Changed;
  for (const auto& fk : e.foreign_keys)
    if (!fk.original_name) overlay.edges[{e.name, fk.name}] = St::New;
  // A dropped key is missing from the edited design by id, so its name is taken from the server's
  // copy.
  for (const auto& fk : s.foreign_keys)
    if (std::none_of(e.foreign_keys.begin(), e.foreign_keys.end(),
                     [&](const ddl::ForeignKeyDef& k) { return k.id == fk.id; }))
      overlay.edges[{e.name, fk.name}] = St::Dropped;
  return t;
}

// Collects the statements of all drafts in three groups: foreign key drops, then everything else,
// then foreign key additions. Running draft by draft would fail when one table's key needs a table
// or column that a later draft creates, or when a key still holds a column that another draft
// changes.
std::vector<std::string> statements_of(const ddl::Dialect& dialect, const std::map<std::string, Draft>& drafts,
                                       const ddl::ServerInfo& server) {
  std::vector<std::string> drops, main, adds;
  auto place = [&](std::vector<ddl::AlterStatement> list) {
    for (auto& st : list) {
      auto& group = st.kind == ddl::StatementKind::DropForeignKey  ? drops
                    : st.kind == ddl::StatementKind::AddForeignKey ? adds
                                                                   : main;
      group.push_back(std::move(st.sql));
    }
  };
  for (const auto& [k, d] : drafts) {
    if (d.server) {
      place(dialect.alter_statements(*d.server, d.edited, server).value_or(std::vector<ddl::AlterStatement>{}));
      continue;
    }
    // A new table is created without its keys; they are added after every
    // table they may reference exists.
    ddl::TableDesign bare = d.edited;
    bare.foreign_keys.clear();
    main.push_back(dialect.create_sql(bare, server));
    if (d.edited.foreign_keys.empty()) continue;
    // Compares the new table with itself minus its foreign keys, so the only difference is the
    // keys to add. Two new tables that reference each other thus give two CREATE statements first
    // and their keys at the end.
    ddl::TableDesign created = d.edited;
    // The original names present the table, its columns and its indexes as already existing, as
    // they will once the CREATE has run.
    created.original_name = created.name;
    for (auto& c : created.columns) c.original_name = c.name;
    for (auto& ix : created.indexes) ix.original_name = ix.name;
    ddl::TableDesign before = created;
    before.foreign_keys.clear();
    place(dialect.alter_statements(before, created, server).value_or(std::vector<ddl::AlterStatement>{}));
  }
  // `drops` becomes the full list, so the order of these two inserts is the order of execution.
  drops.insert(drops.end(), std::make_move_iterator(main.begin()), std::make_move_iterator(main.end()));
  drops.insert(drops.end(), std::make_move_iterator(adds.begin()), std::make_move_iterator(adds.end()));
  return drops;
}

std::vector<std::string> State::statements() const {
  if (!env_.dialect) return {};
  return statements_of(*env_.dialect, drafts_, env_.meta.server);
}

// One staged catalog serves all drafts, so each is checked against the others' changes as well as
// the loaded tables. The context points into this local copy and into the draft, so it must not
// outlive the loop. Each issue carries the draft's map key, not its table name.
std::vector<DraftIssue> State::issues() const {
  std::vector<DraftIssue> out;
  if (!env_.dialect) return out;
  std::optional<tavix_core::Catalog> staged;
  if (env_.catalog) staged = staged_catalog(*env_.catalog, *env_.dialect, drafts_);
  for (const auto& [k, d] : drafts_) {
    ddl::ValidationContext ctx{env_.meta, staged ? &*staged : nullptr, d.server ? &*d.server : nullptr};
    for (auto& i : env_.dialect->validate(d.edited, ctx).value_or(std::vector<ddl::Issue>{}))
      out.push_back({k, std::move(i)});
  }
  return out;
}

// Tries "new_table", then "new_table_2", "new_table_3" and so on. Case is ignored, so an existing
// `New_Table` also blocks the first one.
std::string State::free_table_name() const {
  auto taken = [&](const std::string& name) {
    for (const auto& [k, d] : drafts_)
      if (iequals(d.edited.name, name)) return true;
    // A loaded table that has a draft is judged by its edited name above. If `new_table` was
    // renamed in a draft, its old name is therefore free again.
    if (env_.catalog)
      for (const auto& t : env_.catalog->tables)
        if (iequals(t, name) && !key_for(t).has_value() && !drafts_.count(t)) return true;
    return false;
  };
  if (!taken("new_table")) return "new_table";
  for (int n = 2;; ++n)
    if (auto name = fmt::format("new_table_{}", n); !taken(name)) return name;
}

// Removes drafts that were edited back to the server's design, so undoing a change by hand leaves
// nothing to apply. New tables have no server design and stay. Pointers to a removed draft are
// dead afterwards.
void State::settle() {
  for (auto it = drafts_.begin(); it != drafts_.end();)
    it = it->second.server && it->second.edited == *it->second.server ? drafts_.erase(it) : std::next(it);
}

// Null when no draft currently has that name. Look it up again after `settle`, which may have
// erased the entry.
Draft* State::draft(const std::string& table) {
  auto k = key_for(table);
  return k ? &drafts_.at(*k) : nullptr;
}

bool State::busy(ErdTab& tab) {
  if (!applying_) return false;
  // Applying ends by emptying the drafts: an edit staged now would be lost.
  tab.toast("Wait for the apply to finish");
  return true;
}

// The edit may run before this returns or much later, so it must own whatever it captures.
// `after_edit` is called only if the design changed, and after `settle`, so that the tab sees the
// final drafts.
void State::stage(ErdTab& tab, const std::string& table, Edit edit) {
  if (busy(tab)) return;
  if (Draft* d = draft(table)) {
    bool changed = edit(tab, d->edited);
    settle();
    if (changed) tab.after_edit();
    return;
  }
  if (drafts_.count(table) || !env_.load || !env_.open_console) {
    // A server table renamed away, or nothing to load it with.
    tab.toast(fmt::format("Table {} wasn't found", table));
    return;
  }
  auto& queue = pending_[table];
  queue.push_back(std::move(edit));
  // A second entry means that a load for this table is already under way; `finish` will run all
  // queued edits together. Three quick edits thus cost one load.
  if (queue.size() > 1) return;
  ErdTab* t = &tab;
  // Copies the discard count of this moment. A later discard changes it, and the stale result is
  // then ignored instead of bringing back a draft. `queue` must not be used after this call: with
  // a console at hand everything may finish at once and remove it.
  with_console([t, table, discards = discards_](State& s, const Opened& opened) {
    // Discarded while the console opened: its queue went with the drafts.
    if (s.discards_ != discards) return;
    if (!opened.console) {
      Loaded failed;
      failed.error = opened.error;
      s.finish(*t, table, std::move(failed));
      return;
    }
    std::weak_ptr<State*> alive = s.alive_;
    s.env_.load(opened.console, table, [alive, t, table, discards](Loaded loaded) {
      auto self = alive.lock();
      if (!self) return;
      // Discarded while it loaded: its queue went with the drafts.
      if ((*self)->discards_ != discards) return;
      (*self)->finish(*t, table, std::move(loaded));
    });
  });
}

// Hands the console to `need`, at once if there is one. Otherwise needs collect while a single
// opening runs, so edits to three tables don't open three connections. `need` must also handle a
// missing console, since it is called after a failed opening too.
void State::with_console(std::function<void(State&, const Opened&)> need) {
  if (console_) {
    need(*this, Opened{console_, {}});
    return;
  }
  needs_.push_back(std::move(need));
  if (opening_) return;
  opening_ = true;
  std::weak_ptr<State*> alive = alive_;
  // A console opening after the designer is gone is released with the result.
  env_.open_console([alive](Opened opened) {
    if (auto self = alive.lock()) (*self)->console_opened(std::move(opened));
  });
}

// Passes the outcome, good or bad, to the waiting needs in the order they came. After a failure
// `console_` stays unset, so the next need tries to open one again.
void State::console_opened(Opened opened) {
  opening_ = false;
  if (opened.console) {
    console_ = opened.console;
  } else if (opened.error.empty()) {
    opened.error = "Couldn't open a connection";
  }
  // Each need may start another (a load finishing at once stages the next).
  auto needs = std::move(needs_);
  // Emptied before the loop, so that a need that asks for a console again goes into a fresh list
  // and doesn't alter the one being walked.
  needs_.clear();
  std::weak_ptr<State*> alive = alive_;
  for (auto& need : needs) {
    // A need can lead to the designer being closed. The test uses only locals, since after that no
    // member may be touched.
    if (alive.expired()) return;
    need(*this, opened);
  }
}

// Loads with no table name, which asks for the server metadata alone. A failed opening goes
// through `meta_loaded` as well, so both failures report in one place.
void State::entered(ErdTab& tab) {
  if (!env_.load || !env_.open_console) return;
  ErdTab* t = &tab;
  with_console([t](State& s, const Opened& opened) {
    if (!opened.console) {
      Loaded failed;
      failed.error = opened.error;
      s.meta_loaded(*t, std::move(failed));
      return;
    }
    s.env_.load(opened.console, std::nullopt, [t](Loaded loaded) {
      if (auto* self = dynamic_cast<State*>(t->designer.get())) self->meta_loaded(*t, std::move(loaded));
    });
  });
}

// The hooks and the refresh run after a failure too, so whatever waits for the metadata isn't left
// hanging.
void State::meta_loaded(ErdTab& tab, Loaded loaded) {
  if (loaded.meta) {
    env_.meta = std::move(*loaded.meta);
    have_meta_ = true;
  } else {
    error_ = fmt::format("Couldn't read server metadata: {}", loaded.error);
  }
  run_hooks(tab);
  tab.refresh_view();
}

// Taking the queue out first means that each queue is run or dropped exactly once: a second result
// for the table finds nothing and returns. If the design didn't load, the queued edits go with the
// node.
void State::finish(ErdTab& tab, const std::string& table, Loaded loaded) {
  auto node = pending_.extract(table);
  if (node.empty()) return;
  // Metadata that comes along with a design only fills a gap; what is already there isn't
  // replaced.
  if (loaded.meta && !have_meta_) {
    env_.meta = std::move(*loaded.meta);
    have_meta_ = true;
  }
  if (!loaded.design) {
    tab.toast(loaded.error.empty() ? fmt::format("Table {} wasn't found", table)
                                   : fmt::format("Couldn't load {}: {}", table, loaded.error));
    return;
  }
  // Both halves start equal, so the draft at first has no changes. A draft that already exists is
  // kept, as replacing it would lose its edits.
  if (!draft(table)) {
    auto& d = drafts_[table];
    d.server = *loaded.design;
    d.edited = std::move(*loaded.design);
  }
  bool changed = false;
  // The draft is looked up for each edit, since an edit may change the name it is found by. The
  // edit stands left of `||` so that it runs even when an earlier one already changed something.
  for (auto& edit : node.mapped())
    if (Draft* d = draft(table)) changed = edit(tab, d->edited) || changed;
  settle();
  if (changed) tab.after_edit();
}

// Needs no load, so the draft is there at once. The position and selection are set under the new
// name before `after_edit`, and naming starts last, when the table is part of the drafts.
void State::new_table(ErdTab& tab, float x, float y) {
  if (!env_.dialect || busy(tab)) return;
  auto design = env_.dialect->starter_table(env_.schema, env_.meta);
  // The starter's first column only (its key): the user adds the rest.
  while (design.columns.size() > 1) design.remove_column(design.columns.back().id);
  const std::string name = free_table_name();
  design.name = name;
  // The key is a running number with "+", independent of the name, so renaming the new table
  // doesn't move its draft.
  drafts_[fmt::format("+{}", next_new_++)] = Draft{std::move(design), std::nullopt};
  tab.saved.positions[name] = {std::round(x), std::round(y)};
  tab.selection = {name};
  tab.after_edit();
  tab.start_inline({EditTarget::Kind::Table, 0, name, {}, false});
}

// The free name is sought in the drawn model, because the design may not be loaded yet; without a
// table there nothing happens.
void State::add_column(ErdTab& tab, const std::string& table) {
  const auto at = tab.model->table(table);
  if (!at) return;
  const auto& columns = tab.model->tables[*at].columns;
  auto taken = [&](const std::string& name) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const tavix_core::erd::ErdColumn& c) { return iequals(c.name, name); });
  };
  // "column", else "column_2", "column_3", … : the first free name.
  std::string name = "column";
  for (int n = 2; taken(name); ++n) name = fmt::format("column_{}", n);
  tab.with_design(table, [this, name](ErdTab&, ddl::TableDesign& d) {
    d.columns.push_back(env_.dialect ? env_.dialect->new_column(name) : ddl::ColumnDef::create(name, {}));
    return true;
  });
  // At once, also while the table's design still loads; naming it opens its type next.
  tab.start_inline({EditTarget::Kind::ColumnName, 0, table, name, true});
}

// Only opens the popover; nothing is staged until `confirm_link`. A refusal with an empty text
// closes quietly, without a toast. When the pointer's place isn't known, (300, 200) is used.
void State::link(ErdTab& tab, std::size_t source_table, std::size_t source_column, std::size_t target_table,
                 std::optional<std::size_t> target_column) {
  if (!env_.dialect || busy(tab)) return;
  auto opened = open_link(*tab.model, *env_.dialect, source_table, source_column, target_table, target_column,
                          tab.pointer.value_or(std::pair<float, float>{300, 200}));
  if (auto* refusal = std::get_if<std::string>(&opened)) {
    if (!refusal->empty()) tab.toast(*refusal);
    return;
  }
  pop_ = std::get<FkPop>(std::move(opened));
  // Counts openings, so that a popover replaced directly by another can be told from the one
  // before.
  ++pop_serial_;
  tab.refresh_view();
}

// Checks `can_add` again, so a type mismatch can't be staged by a path that skips the button's
// state.
void State::confirm_link(ErdTab& tab) {
  if (!pop_ || !env_.dialect || !pop_->can_add()) return;
  // Moved out and reset before staging, so the popover is already closed if the edit runs at once
  // and redraws the tab.
  FkPop pop = std::move(*pop_);
  pop_.reset();
  tab.with_design(pop.child_table, link_edit(pop, *env_.dialect));
  tab.refresh_view();
}

// The names are copied into the callback because the question is answered after this returns. The
// SQL in it is only shown; the staged edit removes the key from the design by name, and reports no
// change if it is already gone.
void State::drop_fk(ErdTab& tab, const std::string& table, const std::string& constraint) {
  tab.confirm_drop(fmt::format("Drop relationship {}?", constraint),
                   fmt::format("Staged only: nothing runs until you Review & Apply.\n\n"
                               "ALTER TABLE `{}` DROP FOREIGN KEY `{}`",
                               table, constraint),
                   [table, constraint](ErdTab& t) {
                     t.with_design(table, [constraint](ErdTab&, ddl::TableDesign& d) {
                       return std::erase_if(d.foreign_keys,
                                            [&](const ddl::ForeignKeyDef& k) { return k.name == constraint; }) > 0;
                     });
                   });
}

// Replaces the whole primary key: choosing b where the key was (a, b) leaves b alone. The column
// becomes NOT NULL in the same edit, and the new key goes to the front of the indexes.
void State::set_primary(ErdTab& tab, const std::string& table, const std::string& column) {
  tab.with_design(table, [column](ErdTab&, ddl::TableDesign& d) {
    auto* c = find_column(d, column);
    if (!c) return false;
    c->nullable = false;
    std::erase_if(d.indexes, [](const ddl::IndexDef& ix) { return ix.kind == ddl::IndexKind::Primary; });
    d.indexes.insert(d.indexes.begin(), ddl::IndexDef::create("PRIMARY", ddl::IndexKind::Primary, {column}));
    return true;
  });
}

// The key test needs the design, so it runs inside the edit, perhaps after a load, and uses the
// tab it is given for the toast.
void State::toggle_null(ErdTab& tab, const std::string& table, const std::string& column) {
  tab.with_design(table, [column](ErdTab& t, ddl::TableDesign& d) {
    auto* c = find_column(d, column);
    if (!c) return false;
    if (in_primary(d, column)) {
      t.toast("Primary key columns can't allow NULL");
      return false;
    }
    c->nullable = !c->nullable;
    // NOT NULL with DEFAULT NULL would be refused: the default goes.
    if (!c->nullable && c->default_value.kind == ddl::DefaultValue::Kind::Null) c->default_value = {};
    return true;
  });
}

// Lists the affected relationships when the question opens, and the confirmed edit works from that
// same list, so what is dropped is what the user was shown.
void State::drop_column(ErdTab& tab, const std::string& table, const std::string& column) {
  // The relationships of other tables to the column go with it.
  std::vector<std::pair<std::string, std::string>> uses;
  const auto& m = *tab.model;
  for (const auto& e : m.edges) {
    // Edges refer to tables by index; one that points outside the table list is skipped before the
    // names are read.
    if (e.to >= m.tables.size() || e.from >= m.tables.size()) continue;
    if (m.tables[e.to].name != table || m.tables[e.from].name == table) continue;
    if (std::find(e.to_columns.begin(), e.to_columns.end(), column) == e.to_columns.end()) continue;
    uses.emplace_back(m.tables[e.from].name, e.name);
  }
  std::string body = fmt::format(
      "Staged only: nothing runs until you Review & Apply.\n\nALTER TABLE `{}` DROP COLUMN `{}`  (its data is deleted)",
      table, column);
  for (const auto& [child, name] : uses) body += fmt::format("\nALTER TABLE `{}` DROP FOREIGN KEY `{}`", child, name);
  tab.confirm_drop(fmt::format("Drop column {}.{}?", table, column), std::move(body), [uses, table, column](ErdTab& t) {
    // Other tables' keys are staged as edits of their own, since each belongs to its child table's
    // design.
    for (const auto& [child, name] : uses)
      t.with_design(child, [name = name](ErdTab&, ddl::TableDesign& d) {
        return std::erase_if(d.foreign_keys, [&](const ddl::ForeignKeyDef& k) { return k.name == name; }) > 0;
      });
    t.with_design(table, [column](ErdTab&, ddl::TableDesign& d) {
      // The table's own keys that use the column go first, and count as a change even if the
      // column itself isn't found.
      bool changed = std::erase_if(d.foreign_keys, [&](const ddl::ForeignKeyDef& k) {
                       return std::find(k.columns.begin(), k.columns.end(), column) != k.columns.end();
                     }) > 0;
      for (const auto& c : d.columns)
        if (iequals(c.name, column)) {
          // Returns straight after the removal, because it changes the vector that the loop is
          // walking.
          d.remove_column(c.id);
          return true;
        }
      return changed;
    });
  });
}

// Only the edited name changes. The draft keeps its map key, and `key_for` finds it under the new
// name from then on.
void State::rename_table(ErdTab& tab, const std::string& table, const std::string& name) {
  tab.with_design(table, [name](ErdTab&, ddl::TableDesign& d) {
    if (d.name == name) return false;
    d.name = name;
    return true;
  });
}

// The column itself is left out of the duplicate test, so changing only the case, id to ID, is
// allowed, while taking another column's name in any case is not.
void State::rename_column(ErdTab& tab, const std::string& table, const std::string& column, const std::string& name) {
  tab.with_design(table, [column, name](ErdTab&, ddl::TableDesign& d) {
    auto* c = find_column(d, column);
    if (!c || name.empty() || c->name == name || has_column_ci(d, name, c)) return false;
    d.rename_column(c->id, name);
    return true;
  });
}

// An invalid type stages nothing. Parsed types are compared, not texts, so another spelling that
// parses to the same type is no change.
void State::retype(ErdTab& tab, const std::string& table, const std::string& column, const std::string& type) {
  if (!env_.dialect || type_error(type)) return;
  tab.with_design(table, [this, column, type](ErdTab&, ddl::TableDesign& d) {
    auto* c = find_column(d, column);
    if (!c) return false;
    auto ty = env_.dialect->parse_type(type);
    if (ty == c->ty) return false;
    c->ty = std::move(ty);
    const auto* spec = env_.dialect->type_spec(c->ty.name);
    // Auto increment survives only on an integer type, so moving such a column to a text type
    // clears it in the same edit.
    if (c->auto_increment && (!spec || spec->family != ddl::Family::Integer)) c->auto_increment = false;
    return true;
  });
}

// Null means no complaint, which includes empty text and a missing dialect. The name in a message
// is the dialect's spelling, except for an unknown type, where it is the parsed one.
std::optional<std::string> State::type_error(const std::string& type) const {
  if (!env_.dialect) return std::nullopt;
  auto text = tavix_core::chars::trim_space(type);
  if (text.empty()) return std::nullopt;
  auto ty = env_.dialect->parse_type(text);
  const auto* spec = env_.dialect->type_spec(ty.name);
  if (!spec) return fmt::format("Unknown type {}", ty.name);
  const std::string name(spec->name);
  if (spec->kind == ddl::ParamKind::Length) {
    // a, b: the least and the greatest length.
    if (!ty.length && spec->needs_length && spec->b != 0)
      return fmt::format("{} needs a length, e.g. {}(255)", name, tavix_core::chars::lowered(name));
    // The bound itself is accepted: with a greatest length of 100, 100 passes and 101 is refused.
    if (ty.length && *ty.length > spec->b) return fmt::format("{} length is at most {}", name, spec->b);
  }
  if (spec->kind == ddl::ParamKind::Values && ty.values.empty())
    return fmt::format("{} needs values, e.g. {}('a','b')", name, tavix_core::chars::lowered(name));
  return std::nullopt;
}

// Takes the draft out by its current table name and hands it to the caller, who can still read
// what was thrown away. Extracting the node lets the designs be moved instead of copied.
std::optional<Draft> State::discard(const std::string& table) {
  auto k = key_for(table);
  if (!k) return std::nullopt;
  auto node = drafts_.extract(*k);
  return std::move(node.mapped());
}

}  // namespace tavix::erd::designer
