// Introspection answers turned into the schema records.

#include "tavix/catalog/assemble.hpp"

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <unordered_map>

#include <fmt/format.h>

#include "tavix/catalog/statements.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::catalog {

namespace {

using driver::TextRows;

// One row of a statement's answer, its cells named by the statement's
// column enumeration. On a TextRows the assembly owns, `take` moves a cell
// out instead of copying it.
template <class Col, class Rows = const TextRows>
class Row {
 public:
  // Keeps a reference to the answer and a row number, so the answer must outlive the Row.
  Row(Rows& rows, std::size_t r) : rows_(rows), r_(r) {}

  /// The cell, none when NULL or missing.
  const std::optional<std::string>* at(Col c) const {
    const auto i = static_cast<std::size_t>(c);
    // A missing row or cell gives nullptr, while a NULL cell gives a pointer to an empty optional.
    // That is why `view` and `take` test both the pointer and what it points at.
    if (r_ >= rows_.rows.size() || i >= rows_.rows[r_].size()) return nullptr;
    return &rows_.rows[r_][i];
  }
  /// The cell's text; empty for NULL or missing.
  std::string_view view(Col c) const {
    const auto* v = at(c);
    return v && *v ? std::string_view(**v) : std::string_view();
  }
  std::string s(Col c) const { return std::string(view(c)); }
  std::uint64_t n(Col c) const { return rows_.n(r_, static_cast<std::size_t>(c)); }
  std::optional<std::string> cell(Col c) const {
    const auto* v = at(c);
    return v ? *v : std::nullopt;
  }

  // The cast undoes the const that `at` adds; the requires clause admits the call only for an
  // answer that isn't const itself. The text is gone from the cell afterwards, so whatever else
  // reads or compares that cell must come first.
  std::string take(Col c) const requires(!std::is_const_v<Rows>) {
    auto* v = const_cast<std::optional<std::string>*>(at(c));
    return v && *v ? std::move(**v) : std::string();
  }
  // Keeps NULL apart from empty text, which `take` does not: for a column default the two mean
  // different things.
  std::optional<std::string> take_cell(Col c) const requires(!std::is_const_v<Rows>) {
    auto* v = const_cast<std::optional<std::string>*>(at(c));
    return v ? std::move(*v) : std::nullopt;
  }

 private:
  Rows& rows_;
  std::size_t r_;
};

// One streamed row, its cells named as in Row.
template <class Col>
class ViewRow {
 public:
  // The cells are borrowed: views handed out from here last no longer than the streamed row, so
  // anything kept must be copied into a string.
  explicit ViewRow(driver::TextRowView cells) : cells_(cells) {}

  /// The cell, none when NULL or missing.
  std::optional<std::string_view> cell(Col c) const {
    const auto i = static_cast<std::size_t>(c);
    return i < cells_.size() ? cells_[i] : std::nullopt;
  }
  /// The cell's text; empty for NULL or missing.
  std::string_view view(Col c) const { return cell(c).value_or(std::string_view()); }

 private:
  driver::TextRowView cells_;
};

// The whole text must be one number in range: "-1" gives -1, while "", "12x" and an overflowing
// value give 0.
std::int64_t to_i64(const std::string& text) {
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && ptr == text.data() + text.size() ? v : 0;
}

std::string underscores_to_spaces(std::string s) {
  for (char& c : s)
    if (c == '_') c = ' ';
  return s;
}

// Appends the column of one row to its table, in first-seen table order.
// The rows come table by table: a table's list is looked up once per run
// of its rows and sized for the whole run (map nodes never move).
class CatalogBuilder {
 public:
  explicit CatalogBuilder(Catalog& c) : c_(c) {}

  // True when a run of rows of another table begins here, by the key's
  // parts; remembers them.
  bool new_table(std::string_view schema, std::string_view table) {
    // Comparing the parts spares building the object key for each row. `last_` is tested too
    // because the remembered parts start out empty and would match a first row whose parts are
    // empty.
    if (last_ && schema == schema_ && table == table_) return false;
    schema_.assign(schema);
    table_.assign(table);
    return true;
  }
  // Compares with the key stored in the map, not with an earlier row's cell, so it still works
  // after `take` has emptied that cell.
  bool new_table(std::string_view key) { return !last_ || key != last_->first; }

  // Makes `key` the table of the next `run` columns.
  void table(std::string key, std::size_t run) {
    // A table may come back after others: its key is found then, `tables` gets no second entry,
    // and the new columns join the list it already has. For a new key, `tables` takes its copy
    // before emplace moves the string away.
    auto it = c_.table_columns.find(key);
    if (it == c_.table_columns.end()) {
      c_.tables.push_back(key);
      it = c_.table_columns.emplace(std::move(key), std::vector<ColumnInfo>{}).first;
    }
    last_ = &*it;
    last_->second.reserve(last_->second.size() + run);
  }

  // Some table must have been made current first; `last_` is null until then.
  void column(ColumnInfo info) { last_->second.push_back(std::move(info)); }

  // Streaming, where a table's run is not known ahead: the next column of
  // the table the key's parts name. A table's columns gather in one reused
  // list and move into a list of their exact size when its run ends.
  ColumnInfo& next_column(Driver engine, std::string_view schema, std::string_view table) {
    if (new_table(schema, table)) {
      // Has to run before `table`: the gathered columns go to the list `last_` points at, which
      // must still be the previous table's.
      end_run();
      const std::size_t known = c_.tables.size();
      this->table(sql::object_key(engine, schema, table), 0);
      // `table` grows `tables` for a new key only. With 4 tables known, a new key stands at index
      // 4; if the count is still 4, the key was there already and its place is searched for.
      const std::size_t at = c_.tables.size() == known ? table_index(last_->first) : known;
      // The range starts empty at the end of the key's list, and end_run sets its `to`. If an
      // earlier run left 3 columns and this one brings 2, the range becomes 3 to 5.
      runs_.push_back({schema_, table_, at, last_->second.size(), last_->second.size()});
    }
    // The reference holds until the next call, which may clear or grow the list, so the caller
    // fills the column right away.
    return pending_.emplace_back();
  }

  // A run of streamed columns: the table key's parts, the key's place in
  // `tables` and the columns' range in its list.
  struct Run {
    std::string schema;
    std::string table;
    std::size_t key = 0;
    std::size_t from = 0;
    std::size_t to = 0;
  };
  std::vector<Run>& runs() { return runs_; }

  // Ends the run of streamed columns.
  void end_run() {
    // With nothing gathered this does nothing, so it may be called before the first table or twice
    // in a row.
    if (pending_.empty()) return;
    auto& list = last_->second;
    const auto from = std::make_move_iterator(pending_.begin());
    const auto to = std::make_move_iterator(pending_.end());
    if (list.empty())
      list = std::vector<ColumnInfo>(from, to);
    else
      list.insert(list.end(), from, to);
    pending_.clear();
    if (!runs_.empty()) runs_.back().to = list.size();
  }

  // Each row carries one column pair of a constraint. The first row makes the entry and gives it
  // its target and rules; later rows add only their pair. Rows a to x and b to y of one constraint
  // give columns {a, b} and ref_columns {x, y}, so equal positions belong together.
  void foreign_key(ForeignKey row) {
    // The NUL keeps the two parts distinct: table "ab" with name "c" must not meet table "a" with
    // name "bc".
    const std::string id = row.table + '\0' + row.name;
    auto it = fk_index_.find(id);
    if (it != fk_index_.end()) {
      // The index maps to a position, not a pointer, since `foreign_keys` may reallocate as it
      // grows.
      ForeignKey& fk = c_.foreign_keys[it->second];
      fk.columns.push_back(std::move(row.columns.front()));
      fk.ref_columns.push_back(std::move(row.ref_columns.front()));
      return;
    }
    fk_index_.emplace(id, c_.foreign_keys.size());
    c_.foreign_keys.push_back(std::move(row));
  }

 private:
  Catalog& c_;
  Catalog::ColumnMap::value_type* last_ = nullptr;
  std::string schema_;
  std::string table_;
  // Where a key that is already known stands in `tables` (two tables'
  // parts can make the same key): rare, so a scan.
  std::size_t table_index(const std::string& key) const {
    return static_cast<std::size_t>(std::find(c_.tables.begin(), c_.tables.end(), key) - c_.tables.begin());
  }

  std::unordered_map<std::string, std::size_t> fk_index_;
  std::vector<ColumnInfo> pending_;
  std::vector<Run> runs_;
};

// The column of one row of postgres_columns_sql.
void postgres_column(CatalogBuilder& b, driver::TextRowView cells) {
  using C = PostgresColumnCol;
  const ViewRow<C> row(cells);
  ColumnInfo& col = b.next_column(Driver::Postgres, row.view(C::Schema), row.view(C::Table));
  col.name = row.view(C::Name);
  col.column_type = row.view(C::ColumnType);
  col.data_type = row.view(C::DataType);
  col.nullable = row.view(C::Nullable) == "t";
  // A NULL cell leaves the default unset, which differs from a default whose text is empty.
  if (const auto d = row.cell(C::Default)) col.default_value.emplace(*d);
  // The first match wins. The last test reads the default's text, so the default has to be set
  // above: a serial column is an ordinary one whose default calls nextval.
  if (!row.view(C::Identity).empty())
    col.extra = "IDENTITY";
  else if (row.view(C::Generated) == "s")
    col.extra = "GENERATED";
  else if (col.default_value && col.default_value->starts_with("nextval("))
    col.extra = "SERIAL";
  col.comment = row.view(C::Comment);
  col.collation = row.view(C::Collation);
  col.key = row.view(C::Key);
}

// The foreign keys of an engine's key rows, one entry per constraint.
void add_foreign_keys(Driver engine, Catalog& c, CatalogBuilder& b, TextRows& fks) {
  for (std::size_t r = 0; r < fks.rows.size(); ++r) {
    ForeignKey fk;
    if (engine == Driver::Mysql) {
      using C = MysqlForeignKeyCol;
      const Row<C, TextRows> row(fks, r);
      fk.name = row.take(C::Name);
      fk.table = row.take(C::Table);
      fk.columns = {row.take(C::Column)};
      // A MySQL key may point into another database, so the row names it.
      fk.ref_schema = row.take(C::RefSchema);
      fk.ref_table = row.take(C::RefTable);
      fk.ref_columns = {row.take(C::RefColumn)};
      fk.on_update = row.take(C::OnUpdate);
      fk.on_delete = row.take(C::OnDelete);
    } else {
      using C = ForeignKeyCol;
      const Row<C, TextRows> row(fks, r);
      fk.name = row.take(C::Name);
      fk.table = sql::object_key(engine, row.view(C::Schema), row.view(C::Table));
      fk.columns = {row.take(C::Column)};
      // Here the target's schema is part of the ref_table key, and ref_schema holds the catalog's
      // own database, which Catalog::referencing compares it with. The catalog must therefore have
      // its database name before keys are added.
      fk.ref_schema = c.database;
      fk.ref_table = sql::object_key(engine, row.view(C::RefSchema), row.view(C::RefTable));
      fk.ref_columns = {row.take(C::RefColumn)};
      if (engine == Driver::Postgres) {
        fk.on_update = ddl::postgres::foreign_key_rule(row.view(C::OnUpdate));
        fk.on_delete = ddl::postgres::foreign_key_rule(row.view(C::OnDelete));
      } else {
        // Turns NO_ACTION into NO ACTION, the spelling used in SQL.
        fk.on_update = underscores_to_spaces(row.take(C::OnUpdate));
        fk.on_delete = underscores_to_spaces(row.take(C::OnDelete));
      }
    }
    b.foreign_key(std::move(fk));
  }
}

}  // namespace

// `builder` refers to `catalog`, so `catalog` is declared first and the pair lives on the heap:
// moving a PostgresCatalogBuilder hands over the pointer and the reference stays valid.
struct PostgresCatalogBuilder::State {
  Catalog catalog;
  CatalogBuilder builder{catalog};
};

PostgresCatalogBuilder::PostgresCatalogBuilder(std::string database) : state_(std::make_unique<State>()) {
  state_->catalog.database = std::move(database);
  state_->catalog.driver = Driver::Postgres;
}

// Defaulted here, where State is a complete type, as unique_ptr needs for deleting it; the same
// goes for the moves below.
PostgresCatalogBuilder::~PostgresCatalogBuilder() = default;

void PostgresCatalogBuilder::add_column(driver::TextRowView row) { postgres_column(state_->builder, row); }

PostgresCatalogBuilder::PostgresCatalogBuilder(PostgresCatalogBuilder&&) noexcept = default;
PostgresCatalogBuilder& PostgresCatalogBuilder::operator=(PostgresCatalogBuilder&&) noexcept = default;

Catalog PostgresCatalogBuilder::finish(driver::TextRows foreign_keys) && {
  // The last table's columns are still waiting in the builder, because in streaming only the next
  // table would have ended its run.
  state_->builder.end_run();
  add_foreign_keys(Driver::Postgres, state_->catalog, state_->builder, foreign_keys);
  return std::move(state_->catalog);
}

Catalog PostgresCatalogBuilder::merge(std::vector<PostgresCatalogBuilder> parts, driver::TextRows foreign_keys) {
  // No parts give a catalog with an empty database name; a single part needs no merge and finishes
  // by itself.
  if (parts.empty()) parts.emplace_back(std::string());
  if (parts.size() == 1) return std::move(parts.front()).finish(std::move(foreign_keys));
  using Run = CatalogBuilder::Run;
  struct Entry {
    Run* run;
    std::size_t part;
  };
  // Each part's runs are sorted answers one after another: merged as sorted
  // sequences, in the statement's order (the server compares names bytewise).
  std::vector<Entry> order;
  std::vector<std::size_t> bounds{0};
  std::size_t total = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    State& part = *parts[p].state_;
    // Fixes the end of the part's last run. Nothing adds to the run lists after this, so the
    // pointers taken into them below stay valid.
    part.builder.end_run();
    total += part.catalog.tables.size();
    for (Run& run : part.builder.runs()) {
      // `bounds` marks where the sorted sequences start, plus the end. A new one begins where the
      // names step back: runs a, c, b in one part and d in the next give 0, 2, 3, 4. At the start
      // of a part the bound is already there, so nothing is compared across parts.
      if (order.size() > bounds.back() &&
          std::tie(order.back().run->schema, order.back().run->table) > std::tie(run.schema, run.table))
        bounds.push_back(order.size());
      order.push_back({&run, p});
    }
    if (order.size() > bounds.back()) bounds.push_back(order.size());
  }
  const auto before = [](const Entry& a, const Entry& b) {
    return std::tie(a.run->schema, a.run->table) < std::tie(b.run->schema, b.run->table);
  };
  // Merges neighbouring sequences in rounds until one is left. The bounds 0, 2, 3, 4 become 0, 3,
  // 4 and then 0, 4.
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged{0};
    for (std::size_t i = 0; i + 2 < bounds.size(); i += 2) {
      // The merge is stable, so runs of one table found in several parts keep the order of the
      // parts, and their columns are joined in that order.
      std::inplace_merge(order.begin() + static_cast<std::ptrdiff_t>(bounds[i]),
                         order.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]),
                         order.begin() + static_cast<std::ptrdiff_t>(bounds[i + 2]), before);
      merged.push_back(bounds[i + 2]);
    }
    // An even count of bounds means an odd count of sequences: the last had no partner and goes
    // into the next round unchanged.
    if (bounds.size() % 2 == 0) merged.push_back(bounds.back());
    bounds = std::move(merged);
  }

  Catalog c;
  c.database = std::move(parts.front().state_->catalog.database);
  c.driver = Driver::Postgres;
  // An upper bound, since a table split over parts is counted once in each.
  c.tables.reserve(total);
  c.table_columns.reserve(total);
  for (const Entry& e : order) {
    Catalog& from = parts[e.part].state_->catalog;
    // A reference into the part's own list, moved from only where the key has no other run in that
    // part.
    std::string& key = from.tables[e.run->key];
    auto source = from.table_columns.find(key);
    std::vector<ColumnInfo>& list = source->second;
    if (e.run->from == 0 && e.run->to == list.size()) {
      // The key's only run, as is usual: its list moves whole.
      auto node = from.table_columns.extract(source);
      auto placed = c.table_columns.insert(std::move(node));
      if (placed.inserted) {
        c.tables.push_back(std::move(key));
        continue;
      }
      // Another part has already brought this key. The refused node comes back in `placed.node`,
      // and its columns join the list that is there.
      auto& into = placed.position->second;
      into.insert(into.end(), std::make_move_iterator(placed.node.mapped().begin()),
                  std::make_move_iterator(placed.node.mapped().end()));
      continue;
    }
    // The key is copied because other runs of this part may share its place in `tables`. Moving
    // elements out leaves the size of `list` as it was, so the ranges of those runs and the
    // whole-list test above still hold.
    auto [at, added] = c.table_columns.try_emplace(key);
    if (added) c.tables.push_back(key);
    at->second.insert(at->second.end(),
                      std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(e.run->from)),
                      std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(e.run->to)));
  }
  // Foreign keys arrive in one answer for all the parts, so a fresh builder with an empty key
  // index adds them to the merged catalog.
  CatalogBuilder keys(c);
  add_foreign_keys(Driver::Postgres, c, keys, foreign_keys);
  return c;
}

// The rows from `r` on that belong to the same table as row `r`, by the
// cells `a` and `b` (the table key's parts).
template <class Col>
std::size_t run_of(const TextRows& rows, std::size_t r, Col a, Col b) {
  // Row `r` must exist, and the result is at least 1. The cells compared must not have been taken
  // yet, or the run would end early.
  const Row<Col> first(rows, r);
  std::size_t end = r + 1;
  while (end < rows.rows.size()) {
    const Row<Col> next(rows, end);
    if (next.view(a) != first.view(a) || next.view(b) != first.view(b)) break;
    ++end;
  }
  return end - r;
}

Catalog build_catalog(Driver engine, std::string database, TextRows cols, TextRows fks) {
  if (engine == Driver::Postgres) {
    PostgresCatalogBuilder pg(std::move(database));
    std::vector<std::optional<std::string_view>> cells;
    for (auto& row : cols.rows) {
      // The views point into `row`, so its memory is released only after add_column has copied
      // what it keeps. `cells` itself is reused from row to row.
      cells.assign(row.begin(), row.end());
      pg.add_column(cells);
      std::vector<std::optional<std::string>>().swap(row);
    }
    return std::move(pg).finish(std::move(fks));
  }
  Catalog c;
  c.database = std::move(database);
  c.driver = engine;
  CatalogBuilder b(c);
  for (std::size_t r = 0; r < cols.rows.size(); ++r) {
    ColumnInfo col;
    switch (engine) {
      case Driver::Mysql: {
        using C = MysqlColumnCol;
        const Row<C, TextRows> row(cols, r);
        if (b.new_table(row.view(C::Table))) {
          // MySQL keys are bare names: the same cell twice is the same table.
          const std::size_t run = run_of(cols, r, C::Table, C::Table);
          b.table(row.take(C::Table), run);
        }
        col.name = row.take(C::Name);
        col.column_type = row.take(C::ColumnType);
        col.data_type = row.take(C::DataType);
        col.nullable = row.view(C::Nullable) == "YES";
        col.key = row.take(C::Key);
        col.default_value = row.take_cell(C::Default);
        col.extra = row.take(C::Extra);
        col.comment = row.take(C::Comment);
        col.charset = row.take(C::Charset);
        col.collation = row.take(C::Collation);
        break;
      }
      // This engine has returned above; the case only completes the switch.
      case Driver::Postgres:
        break;
      case Driver::Mssql: {
        using C = MssqlColumnCol;
        const Row<C, TextRows> row(cols, r);
        if (b.new_table(row.view(C::Schema), row.view(C::Table)))
          b.table(sql::object_key(engine, row.view(C::Schema), row.view(C::Table)),
                  run_of(cols, r, C::Schema, C::Table));
        col.name = row.take(C::Name);
        // The length is read as signed because SQL Server reports -1 for the max types. The type
        // name is viewed, not taken, as the next line needs it again.
        col.column_type = ddl::mssql::type_text(row.view(C::TypeName), to_i64(row.s(C::MaxLength)), row.n(C::Precision),
                                                row.n(C::Scale));
        col.data_type = chars::lowered(row.view(C::TypeName));
        col.nullable = row.view(C::Nullable) == "1";
        if (row.view(C::Identity) == "1")
          col.extra = "IDENTITY";
        else if (row.view(C::Computed) == "1")
          col.extra = "COMPUTED";
        // Without the flag the default stays unset instead of becoming an empty text.
        if (row.view(C::HasDefault) == "1") col.default_value = ddl::mssql::unwrap_default(row.view(C::Default));
        col.collation = row.take(C::Collation);
        col.key = row.take(C::Key);
        col.comment = row.take(C::Comment);
        break;
      }
    }
    b.column(std::move(col));
    // The answer's row is spent: its memory goes back before the next one.
    std::vector<std::optional<std::string>>().swap(cols.rows[r]);
  }
  // The emptied rows still occupy the outer list; that goes back too before the foreign keys are
  // built.
  std::vector<std::vector<std::optional<std::string>>>().swap(cols.rows);
  add_foreign_keys(engine, c, b, fks);
  return c;
}

SchemaObjects build_mysql_objects(std::string database, const TextRows& tables, const TextRows& routines,
                                  const TextRows& triggers, const TextRows& events) {
  SchemaObjects o;
  o.database = std::move(database);
  for (std::size_t r = 0; r < tables.rows.size(); ++r) {
    using C = MysqlTableCol;
    const Row<C> row(tables, r);
    TableInfo t;
    t.name = row.s(C::Name);
    // A substring test, so that SYSTEM VIEW counts as a view as well as VIEW, while BASE TABLE
    // does not.
    t.is_view = row.view(C::Type).find("VIEW") != std::string_view::npos;
    t.engine = row.s(C::Engine);
    t.rows = row.n(C::Rows);
    t.data_bytes = row.n(C::DataBytes);
    t.index_bytes = row.n(C::IndexBytes);
    t.auto_increment = row.n(C::AutoIncrement);
    t.collation = row.s(C::Collation);
    t.comment = row.s(C::Comment);
    t.created = row.s(C::Created);
    t.updated = row.s(C::Updated);
    o.tables.push_back(std::move(t));
  }
  for (std::size_t r = 0; r < routines.rows.size(); ++r) {
    using C = MysqlRoutineCol;
    const Row<C> row(routines, r);
    // The empty second field is the schema, which MySQL objects don't have apart from their
    // database.
    o.routines.push_back({row.s(C::Name), "",
                          row.view(C::Type) == "FUNCTION" ? ObjectKind::Function : ObjectKind::Procedure,
                          row.s(C::Returns)});
  }
  for (std::size_t r = 0; r < triggers.rows.size(); ++r) {
    using C = MysqlTriggerCol;
    const Row<C> row(triggers, r);
    o.triggers.push_back({row.s(C::Name), "", row.s(C::Table), row.s(C::Timing), row.s(C::Event)});
  }
  for (std::size_t r = 0; r < events.rows.size(); ++r) {
    using C = MysqlEventCol;
    const Row<C> row(events, r);
    o.events.push_back({row.s(C::Name), row.s(C::Status)});
  }
  return o;
}

// Decodes the bit mask PostgreSQL keeps for a trigger. For 21, which is 16 + 4 + 1, neither 2 nor
// 64 is set, so the timing is AFTER and the events are "INSERT, UPDATE"; bit 1 isn't read. The
// events follow the order of the table below, and no event bit gives an empty text.
std::pair<std::string, std::string> postgres_trigger_type(std::uint64_t t) {
  std::string timing = (t & 2) ? "BEFORE" : (t & 64) ? "INSTEAD OF" : "AFTER";
  std::string events;
  const std::pair<std::uint64_t, const char*> bits[] = {{4, "INSERT"}, {8, "DELETE"}, {16, "UPDATE"}, {32, "TRUNCATE"}};
  for (const auto& [bit, name] : bits) {
    if (!(t & bit)) continue;
    if (!events.empty()) events += ", ";
    events += name;
  }
  return {std::move(timing), std::move(events)};
}

SchemaObjects build_postgres_objects(std::string database, const TextRows& tables, const TextRows& routines,
                                     const TextRows& triggers, const TextRows& schemas) {
  constexpr Driver pg = Driver::Postgres;
  SchemaObjects o;
  o.database = std::move(database);
  for (std::size_t r = 0; r < tables.rows.size(); ++r) {
    using C = PostgresTableCol;
    const Row<C> row(tables, r);
    TableInfo t;
    t.schema = row.s(C::Schema);
    t.name = sql::object_key(pg, t.schema, row.view(C::Name));
    const std::string_view kind = row.view(C::Kind);
    t.is_view = kind == "v" || kind == "m";
    // The three kinds get a word of their own; everything else, plain views included, shows its
    // access method cell.
    t.engine = kind == "p"   ? "partitioned"
               : kind == "m" ? "materialized"
               : kind == "f" ? "foreign"
                             : row.s(C::AccessMethod);
    t.rows = row.n(C::Rows);
    t.data_bytes = row.n(C::DataBytes);
    t.index_bytes = row.n(C::IndexBytes);
    t.comment = row.s(C::Comment);
    t.collation = row.s(C::Collation);
    o.tables.push_back(std::move(t));
  }
  for (std::size_t r = 0; r < routines.rows.size(); ++r) {
    using C = PostgresRoutineCol;
    const Row<C> row(routines, r);
    // Only "p" makes a procedure; any other kind is listed as a function.
    o.routines.push_back({sql::object_key(pg, row.view(C::Schema), row.view(C::Name)), row.s(C::Schema),
                          row.view(C::Kind) == "p" ? ObjectKind::Procedure : ObjectKind::Function, row.s(C::Returns)});
  }
  for (std::size_t r = 0; r < triggers.rows.size(); ++r) {
    using C = PostgresTriggerCol;
    const Row<C> row(triggers, r);
    auto [timing, event] = postgres_trigger_type(row.n(C::Type));
    o.triggers.push_back({sql::object_key(pg, row.view(C::Schema), row.view(C::Name)), row.s(C::Schema),
                          sql::object_key(pg, row.view(C::Schema), row.view(C::Table)), std::move(timing),
                          std::move(event)});
  }
  for (std::size_t r = 0; r < schemas.rows.size(); ++r)
    o.schemas.push_back(Row<SchemaCol>(schemas, r).s(SchemaCol::Name));
  // An empty schema answer still leaves one entry, the schema PostgreSQL creates by default.
  if (o.schemas.empty()) o.schemas.push_back("public");
  return o;
}

SchemaObjects build_mssql_objects(std::string database, const std::vector<TextRows>& sets) {
  constexpr Driver ms = Driver::Mssql;
  static const TextRows kEmpty;
  // The answers are read by position: tables, routines, triggers, schemas. One that is absent
  // reads as empty, and the static kEmpty keeps the returned reference valid.
  const auto set = [&](std::size_t i) -> const TextRows& { return i < sets.size() ? sets[i] : kEmpty; };
  SchemaObjects o;
  o.database = std::move(database);
  const TextRows& tables = set(0);
  for (std::size_t r = 0; r < tables.rows.size(); ++r) {
    using C = MssqlTableCol;
    const Row<C> row(tables, r);
    TableInfo t;
    t.schema = row.s(C::Schema);
    t.name = sql::object_key(ms, t.schema, row.view(C::Name));
    // SQL Server pads the object type to two characters, so "V " must be trimmed before comparing;
    // the routine codes below need the same.
    t.is_view = chars::trim_space(row.view(C::Type)) == "V";
    t.rows = row.n(C::Rows);
    t.data_bytes = row.n(C::DataBytes);
    t.index_bytes = row.n(C::IndexBytes);
    t.auto_increment = row.n(C::Identity);
    t.created = row.s(C::Created);
    t.updated = row.s(C::Modified);
    t.comment = row.s(C::Comment);
    t.collation = row.s(C::Collation);
    o.tables.push_back(std::move(t));
  }
  const TextRows& routines = set(1);
  for (std::size_t r = 0; r < routines.rows.size(); ++r) {
    using C = MssqlRoutineCol;
    const Row<C> row(routines, r);
    const std::string_view code = chars::trim_space(row.view(C::Type));
    // Starts as a function without a return text, and a code that none of the tests below knows
    // stays that way.
    RoutineInfo info{sql::object_key(ms, row.view(C::Schema), row.view(C::Name)), row.s(C::Schema),
                     ObjectKind::Function, ""};
    if (code == "P" || code == "PC")
      info.kind = ObjectKind::Procedure;
    else if (code == "FN" || code == "FS")
      info.returns = "scalar";
    else if (code == "IF" || code == "TF" || code == "FT")
      info.returns = "table";
    o.routines.push_back(std::move(info));
  }
  const TextRows& triggers = set(2);
  for (std::size_t r = 0; r < triggers.rows.size(); ++r) {
    using C = MssqlTriggerCol;
    const Row<C> row(triggers, r);
    std::string event;
    // Puts a space after each comma, so INSERT,UPDATE reads as INSERT, UPDATE, the form the
    // PostgreSQL trigger events have.
    for (char ch : row.view(C::Events)) event += ch == ',' ? std::string(", ") : std::string(1, ch);
    o.triggers.push_back({sql::object_key(ms, row.view(C::Schema), row.view(C::Name)), row.s(C::Schema),
                          sql::object_key(ms, row.view(C::TableSchema), row.view(C::Table)), row.s(C::Timing),
                          std::move(event)});
  }
  const TextRows& schemas = set(3);
  for (std::size_t r = 0; r < schemas.rows.size(); ++r)
    o.schemas.push_back(Row<SchemaCol>(schemas, r).s(SchemaCol::Name));
  if (o.schemas.empty()) o.schemas.push_back("dbo");
  return o;
}

// Folds one row per key part into one entry per index. Rows are joined by index name alone, so
// they must all belong to one table: in MySQL every primary key is called PRIMARY. The parts keep
// the order of the rows.
std::vector<IndexInfo> build_indexes(Driver engine, const TextRows& rows) {
  std::vector<IndexInfo> out;
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    const std::string name = rows.s(r, 0);  // every engine's index name comes first
    std::string part;
    IndexInfo info;
    info.name = name;
    switch (engine) {
      case Driver::Mysql: {
        using C = MysqlIndexCol;
        const Row<C> row(rows, r);
        const std::string_view column = row.view(C::Column);
        const std::uint64_t sub = row.n(C::SubPart);
        // Column title with a prefix of 10 gives title(10), and without one just title. A key part
        // over an expression has no column name, so the expression is shown in parentheses.
        part = column.empty() ? ::fmt::format("({})", row.view(C::Expression))
               : sub != 0     ? ::fmt::format("{}({})", column, sub)
                              : std::string(column);
        info.primary = name == "PRIMARY";
        info.unique = row.n(C::NonUnique) == 0;
        info.index_type = row.s(C::Type);
        info.cardinality = row.n(C::Cardinality);
        // Only an explicit NO hides the index; an answer without this cell counts as visible.
        info.visible = row.view(C::Visible) != "NO";
        info.detail = row.s(C::Comment);
        break;
      }
      case Driver::Postgres: {
        using C = PostgresIndexCol;
        const Row<C> row(rows, r);
        // The rows of the design's index statement; INCLUDE columns are no key parts.
        if (row.view(C::Included) == "t") continue;
        info.primary = row.view(C::Primary) == "t";
        info.unique = row.view(C::Unique) == "t";
        // An expression part has no column name and is shown by its expression.
        part = row.view(C::Column).empty() ? row.s(C::Expression) : row.s(C::Column);
        info.index_type = row.s(C::Method);
        for (char& c : info.index_type) c = chars::upper(c);
        info.cardinality = row.n(C::Rows);
        info.visible = row.view(C::Valid) == "t";
        info.detail = row.s(C::Predicate);
        break;
      }
      case Driver::Mssql: {
        using C = MssqlIndexCol;
        const Row<C> row(rows, r);
        info.unique = row.view(C::Unique) == "1";
        info.primary = row.view(C::Primary) == "1";
        part = row.s(C::Column);
        info.index_type = row.s(C::Type);
        info.visible = row.view(C::Disabled) != "1";
        info.detail = row.s(C::Filter);
        info.cardinality = row.n(C::Rows);
        break;
      }
    }
    IndexInfo* found = nullptr;
    // `info` is filled for every row but kept for an index's first one; later rows give only their
    // part. The pointer is used before `out` can grow, so it stays valid.
    for (auto& ix : out)
      if (ix.name == name) found = &ix;
    if (found) {
      found->columns.push_back(std::move(part));
      continue;
    }
    info.columns.push_back(std::move(part));
    out.push_back(std::move(info));
  }
  return out;
}

// Joins MySQL's update and delete rules, which come in an answer of their own, onto the key rows.
// It has to run before build_catalog, which moves the cells of those rows out.
void with_foreign_key_rules(TextRows& keys, const TextRows& rules) {
  using R = MysqlForeignKeyRuleCol;
  using K = MysqlForeignKeyCol;
  // Keyed "table\0name": a constraint name is unique per table.
  std::unordered_map<std::string, std::size_t> by_constraint;
  by_constraint.reserve(rules.rows.size());
  for (std::size_t r = 0; r < rules.rows.size(); ++r) {
    const Row<R> row(rules, r);
    std::string key(row.view(R::Table));
    key += '\0';
    key += row.view(R::Name);
    // If a constraint appears twice, emplace keeps its first rule row.
    by_constraint.emplace(std::move(key), r);
  }
  std::string key;
  for (std::size_t r = 0; r < keys.rows.size(); ++r) {
    // A constraint over several columns has several key rows, and each of them finds the same
    // rule.
    const Row<K, TextRows> row(keys, r);
    key.assign(row.view(K::Table));
    key += '\0';
    key += row.view(K::Name);
    const auto found = by_constraint.find(key);
    // A key without a rule row keeps its cells as they were.
    if (found == by_constraint.end()) continue;
    auto& cells = keys.rows[r];
    // The row may be too short to hold the rule cells; it is widened to take in Ordinal and never
    // cut down. Cells added this way are NULL until set.
    cells.resize(std::max(cells.size(), static_cast<std::size_t>(K::Ordinal) + 1));
    const Row<R> rule(rules, found->second);
    // A NULL rule is stored as empty text.
    cells[static_cast<std::size_t>(K::OnUpdate)] = std::string(rule.view(R::OnUpdate));
    cells[static_cast<std::size_t>(K::OnDelete)] = std::string(rule.view(R::OnDelete));
  }
}

}  // namespace tavix_core::catalog
