/*
 * Works out what the column and table-option controls may show, and applies the user's choices to
 * the draft. The reading half takes the server's version through gates_for and type names through
 * the dialect's type table, and gives menus, cell kinds and row states. The writing half changes
 * d.draft and then calls refresh, which renews issues and statements; select_column touches just
 * the selection. Edits find a column by id, while comparison with the loaded design goes by
 * original_name, so a renamed column keeps its link. Default labels are plain strings shared by
 * default_options, default_kind_name and set_default_mode and must stay equal in all three.
 */
#include "designer/model/column_rules.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "tavix/text/ascii.hpp"

namespace tavix::designer {

using ddl::ColumnDef;
using ddl::DefaultValue;
using ddl::Family;
using ddl::Flavor;
using tavix_core::chars::iequals;

ServerGates gates_for(const ddl::ServerInfo& s) {
  ServerGates g;
  const bool mysql = s.flavor == Flavor::MySql;
  const bool maria = s.flavor == Flavor::MariaDb;
  g.mysql_family = mysql || maria;
  g.value_default_on_blobs = maria && s.at_least(10, 2, 1);
  g.expression_default = (mysql && s.at_least(8, 0, 13)) || (maria && s.at_least(10, 2, 1));
  g.invisible = (mysql && s.at_least(8, 0, 23)) || (maria && s.at_least(10, 3, 3));
  g.generated = (mysql && s.at_least(5, 7, 6)) || (maria && s.at_least(10, 2, 0));
  g.expression_index_part = mysql && s.at_least(8, 0, 13);
  return g;
}

Family family_of(const ddl::Dialect& dialect, const std::string& type_name) {
  const auto* spec = dialect.type_spec(type_name);
  return spec ? spec->family : Family::Other;
}

namespace {

// The refresh runs even when no column has the id, so callers needn't check first. The reference
// handed to f must not be kept, as a later insert or erase in draft.columns can invalidate it.
template <class F>
void with_column(Designer& d, std::uint32_t id, F f) {
  if (auto* c = d.column(id)) f(*c);
  d.refresh();
}

// Shared by unsigned_enabled and choose_type, so the types that offer Unsigned are the same ones
// that keep the flag on a type change.
bool numeric(Family f) { return f == Family::Integer || f == Family::FixedPoint || f == Family::FloatingPoint; }

}  // namespace

// Matches draft columns to loaded ones by original_name, then compares name, definition and
// relative order. The string_view keys point into names owned by d, which therefore must not
// change while the maps are in use.
std::unordered_map<std::uint32_t, RowState> row_states(const Designer& d) {
  std::unordered_map<std::uint32_t, RowState> out;
  const auto& draft = d.draft.columns;
  if (!d.original) {
    for (const auto& c : draft) out[c.id] = RowState::New;
    return out;
  }
  const auto& loaded = d.original->columns;
  std::unordered_map<std::string_view, std::size_t> loaded_at;
  for (std::size_t i = 0; i < loaded.size(); ++i) loaded_at.emplace(loaded[i].name, i);
  // Loaded columns that no draft column claims are left out of the position count, so dropping one
  // doesn't mark those after it as moved. With a, b, c loaded and a dropped, b and c hold
  // positions 0 and 1 on both sides and stay Unchanged.
  std::unordered_set<std::string_view> claimed;
  for (const auto& c : draft)
    if (c.original_name) claimed.insert(*c.original_name);
  // Positions among the columns present in both designs: a move changes them.
  std::unordered_map<std::string_view, std::size_t> pos_a, pos_b;
  for (const auto& c : loaded)
    if (claimed.count(c.name)) pos_a.emplace(c.name, pos_a.size());
  for (const auto& c : draft)
    if (c.original_name && loaded_at.count(*c.original_name)) pos_b.emplace(*c.original_name, pos_b.size());
  for (const auto& c : draft) {
    auto base = c.original_name ? loaded_at.find(*c.original_name) : loaded_at.end();
    // Covers both a column added in the draft and one whose original_name is no longer in the
    // loaded design.
    if (base == loaded_at.end()) {
      out[c.id] = RowState::New;
      continue;
    }
    const ColumnDef& b = loaded[base->second];
    // Both keys are present here, since the name is claimed and was found in loaded_at, so
    // operator[] adds no zero entry. Moving c to the front of a, b, c changes all three positions
    // (0 to 1, 1 to 2, 2 to 0), so all three rows become Changed.
    const bool moved = pos_a[*c.original_name] != pos_b[*c.original_name];
    out[c.id] = moved || c.name != b.name || !c.same_definition(b) ? RowState::Changed : RowState::Unchanged;
  }
  return out;
}

// Builds the map for the whole table to answer for one column; a caller that needs many rows
// should call row_states once. An id missing from the draft counts as New.
RowState row_state(const Designer& d, const ColumnDef& column) {
  const auto states = row_states(d);
  auto it = states.find(column.id);
  return it == states.end() ? RowState::New : it->second;
}

// Offers only what the server and column accept. A nullable DATETIME on MySQL 8.0.13 gets None,
// NULL, Value, CURRENT_TIMESTAMP and Expression; a NOT NULL TEXT on MySQL 8.0.12 gets None alone.
std::vector<std::string> default_options(const Designer& d, const ColumnDef& column) {
  const auto gates = gates_for(d.meta.server);
  const Family family = family_of(*d.dialect, column.ty.name);
  std::vector<std::string> out{"None"};
  if (column.nullable) out.emplace_back("NULL");
  // MySQL's rule: PostgreSQL and SQL Server take a literal default on any type.
  const bool blob = gates.mysql_family && (family == Family::Text || family == Family::Blob || family == Family::Json ||
                                           family == Family::Spatial);
  if (!blob || gates.value_default_on_blobs) out.emplace_back("Value");
  // An exact, case-sensitive match, which relies on type names being stored in upper case, as
  // choose_type does.
  if (column.ty.name == "DATETIME" || column.ty.name == "TIMESTAMP") out.emplace_back("CURRENT_TIMESTAMP");
  if (gates.expression_default) out.emplace_back("Expression");
  return out;
}

std::string default_kind_name(DefaultValue::Kind kind) {
  switch (kind) {
    case DefaultValue::Kind::None:
      return "None";
    case DefaultValue::Kind::Null:
      return "NULL";
    case DefaultValue::Kind::Literal:
      return "Value";
    case DefaultValue::Kind::Expression:
      return "Expression";
    case DefaultValue::Kind::CurrentTimestamp:
      return "CURRENT_TIMESTAMP";
  }
  // Reached only by a value outside the enumerators; without it such a value would run off the end
  // of the function.
  return "None";
}

std::string default_button_label(DefaultValue::Kind kind) {
  if (kind == DefaultValue::Kind::None) return "\xE2\x80\x94";
  if (kind == DefaultValue::Kind::Expression) return "Expr";
  return default_kind_name(kind);
}

LengthCell length_cell(const ddl::Dialect& dialect, const ddl::ColumnType& type) {
  const auto* spec = dialect.type_spec(type.name);
  // A type the dialect doesn't know has no parameter rule, so its cell offers nothing to edit.
  if (!spec) return LengthCell::Dash;
  switch (spec->kind) {
    case ddl::ParamKind::None:
      return LengthCell::Dash;
    case ddl::ParamKind::Width:
      return LengthCell::Width;
    case ddl::ParamKind::Length:
      return LengthCell::Length;
    case ddl::ParamKind::PrecisionScale:
    case ddl::ParamKind::MD:
      return LengthCell::PrecisionScale;
    case ddl::ParamKind::FractionalSeconds:
      return LengthCell::FractionalSeconds;
    case ddl::ParamKind::Values:
      return LengthCell::Values;
  }
  return LengthCell::Dash;
}

bool unsigned_enabled(const Designer& d, const ColumnDef& column) {
  return gates_for(d.meta.server).mysql_family && numeric(family_of(*d.dialect, column.ty.name));
}

// A column that already has the flag stays enabled whatever its type, so the user can still switch
// it off.
bool ai_enabled(const Designer& d, const ColumnDef& column) {
  return column.auto_increment || family_of(*d.dialect, column.ty.name) == Family::Integer;
}

// A renamed column is not dropped: loaded "a" now called "b" still claims "a" through
// original_name. The pointers lead into d.original and go stale once that design is replaced.
std::vector<const ColumnDef*> dropped_columns(const Designer& d) {
  std::vector<const ColumnDef*> out;
  if (!d.original) return out;
  std::unordered_set<std::string_view> claimed;
  for (const auto& c : d.draft.columns)
    if (c.original_name) claimed.insert(*c.original_name);
  for (const auto& loaded : d.original->columns)
    if (!claimed.count(loaded.name)) out.push_back(&loaded);
  return out;
}

std::vector<TypeMenuRow> type_menu(const ddl::Dialect& dialect, const ddl::ServerInfo& server,
                                   const std::string& current) {
  std::vector<TypeMenuRow> rows;
  for (Family family : dialect.families()) {
    bool headed = false;
    for (const auto& spec : dialect.types()) {
      if (spec.family != family || !dialect.type_available(spec, server)) continue;
      // The heading waits for the first type the server has, so a family with none available
      // leaves no empty heading.
      if (!headed) rows.push_back({std::string(ddl::family_label(family)), true, false});
      headed = true;
      rows.push_back({std::string(spec.name), false, spec.name == current});
    }
  }
  return rows;
}

OptionsChoices options_choices(const Designer& d) {
  OptionsChoices o;
  const auto& meta = d.meta;
  const auto& options = d.draft.options;
  o.mysql_family = gates_for(meta.server).mysql_family;
  // Fallback for when no engine list is known; the loop below then adds nothing.
  if (meta.engines.empty()) o.engines = {"InnoDB", "MyISAM"};
  for (const auto& e : meta.engines)
    if (e.usable()) o.engines.push_back(e.name);
  for (const auto& c : meta.charsets) o.charsets.push_back(c.name);
  o.collations.emplace_back();
  for (const auto* c : meta.collations_for(options.charset)) o.collations.push_back(c->name);
  for (auto f : d.dialect->row_formats()) o.row_formats.emplace_back(f);
  // Searches all engines, not just the usable ones, so a table on an engine missing from the menu
  // still gets its note. No match leaves the note empty.
  for (const auto& e : meta.engines)
    if (iequals(e.name, options.engine)) {
      o.engine_note = e.comment;
      break;
    }
  // Conversion matters only for a loaded table whose charset or collation has changed. A
  // difference in letter case alone, such as utf8mb4 against UTF8MB4, doesn't count.
  o.convert_visible = d.original && (!iequals(options.charset, d.original->options.charset) ||
                                     !iequals(options.collation, d.original->options.collation));
  const std::string server = meta.server.label();
  if (o.mysql_family)
    o.summary = fmt::format("{} \xC2\xB7 {} charsets \xC2\xB7 {} collations \xC2\xB7 default engine {}", server,
                            meta.charsets.size(), meta.collations.size(),
                            meta.default_engine.empty() ? "?" : meta.default_engine);
  else
    o.summary = fmt::format("{} \xC2\xB7 database collation {}", server,
                            meta.default_collation.empty() ? "?" : meta.default_collation);
  return o;
}

CharsetChoices charset_choices(const Designer& d, const ColumnDef& column) {
  CharsetChoices c;
  c.charsets.emplace_back();
  for (const auto& cs : d.meta.charsets) c.charsets.push_back(cs.name);
  // A column without its own charset lists the collations of the table's charset. With the table
  // on utf8mb4 the note reads "inherits utf8mb4"; with both empty it reads "inherits table
  // default".
  const std::string& effective = column.charset.empty() ? d.draft.options.charset : column.charset;
  c.collations.emplace_back();
  for (const auto* co : d.meta.collations_for(effective)) c.collations.push_back(co->name);
  if (column.charset.empty())
    c.note = fmt::format("inherits {}", d.draft.options.charset.empty() ? "table default" : d.draft.options.charset);
  return c;
}

// Builds the new type from nothing, carries over the parameters that still make sense, then clears
// column attributes the new type can't hold. False means the type name is unknown and nothing was
// touched; an unknown id still refreshes and returns true.
bool choose_type(Designer& d, std::uint32_t id, const std::string& type_name) {
  const ddl::TypeSpec* spec = d.dialect->type_spec(type_name);
  if (!spec) return false;
  if (ColumnDef* col = d.column(id)) {
    const ddl::ColumnType old = col->ty;
    // Starts from defaults, so anything not copied from old below, zerofill for instance, is lost
    // with the change.
    ddl::ColumnType ty;
    ty.name = std::string(spec->name);
    // Upper case is needed by the exact comparisons with names such as "DATETIME" here and in
    // default_options.
    for (char& ch : ty.name) ch = tavix_core::chars::upper(ch);
    auto named = [&](std::initializer_list<const char*> names) {
      return std::any_of(names.begin(), names.end(), [&](const char* n) { return old.name == n; });
    };
    switch (spec->kind) {
      case ddl::ParamKind::Length:
        // The old length survives only between types where it is a size of the same sort:
        // VARCHAR(40) to CHAR keeps 40, while a DECIMAL's 10 is not taken as a text length and
        // spec->c is used.
        ty.length = old.length && named({"BIT", "CHAR", "BINARY", "VARCHAR", "VARBINARY"}) ? old.length
                                                                                           : std::optional(spec->c);
        break;
      case ddl::ParamKind::PrecisionScale:
        ty.length = spec->c;
        ty.scale = 2;
        break;
      case ddl::ParamKind::FractionalSeconds:
        // Fractional seconds run from 0 to 6, so DATETIME(3) to TIMESTAMP keeps 3. Otherwise the
        // length stays unset.
        if (old.length && *old.length < 7 && named({"TIME", "DATETIME", "TIMESTAMP"})) ty.length = old.length;
        break;
      case ddl::ParamKind::Values:
        // An empty value list would make an invalid type, so two sample values stand in for it.
        ty.values = old.values.empty() ? std::vector<std::string>{"a", "b"} : old.values;
        break;
      default:
        break;
    }
    if (numeric(spec->family)) ty.is_unsigned = old.is_unsigned;
    col->ty = std::move(ty);
    // Charset and collation belong to character types only; left on an INT they would linger
    // unseen in the draft.
    if (spec->family != Family::String && spec->family != Family::Text && spec->family != Family::EnumSet) {
      col->charset.clear();
      col->collation.clear();
    }
    if (col->ty.name != "DATETIME" && col->ty.name != "TIMESTAMP") {
      col->on_update_now = false;
      // PostgreSQL and SQL Server take CURRENT_TIMESTAMP on every date and time type.
      const bool mysql = gates_for(d.meta.server).mysql_family;
      const bool keeps = !mysql && spec->family == Family::DateTime;
      // On MySQL, DATETIME to DATE drops a CURRENT_TIMESTAMP default, while on PostgreSQL a date
      // or time type keeps it. Other kinds of default are left alone.
      if (col->default_value.kind == DefaultValue::Kind::CurrentTimestamp && !keeps) col->default_value = {};
    }
    if (spec->family != Family::Integer) col->auto_increment = false;
  }
  d.refresh();
  return true;
}

// Needs no refresh because the selection affects neither issues nor statements.
bool select_column(Designer& d, std::uint32_t id) {
  if (d.selected_column == id) return false;
  d.selected_column = id;
  return true;
}

void toggle_unsigned(Designer& d, std::uint32_t id) {
  with_column(d, id, [](ColumnDef& c) { c.ty.is_unsigned = !c.ty.is_unsigned; });
}

void toggle_null(Designer& d, std::uint32_t id) {
  with_column(d, id, [](ColumnDef& c) {
    c.nullable = !c.nullable;
    // A NOT NULL column can't default to NULL, and default_options no longer offers that entry.
    if (!c.nullable && c.default_value.kind == DefaultValue::Kind::Null) c.default_value = {};
  });
}

// Switching on forces NOT NULL and clears the default, as an auto-increment column can have
// neither NULLs nor a default. Switching off doesn't bring the old settings back.
void toggle_ai(Designer& d, std::uint32_t id) {
  with_column(d, id, [](ColumnDef& c) {
    c.auto_increment = !c.auto_increment;
    if (c.auto_increment) {
      c.nullable = false;
      c.default_value = {};
    }
  });
}

void set_default_mode(Designer& d, std::uint32_t id, const std::string& label, const std::string& typed) {
  with_column(d, id, [&](ColumnDef& c) {
    if (label == "NULL") {
      // The reverse of the rule in toggle_null: choosing NULL makes the column nullable instead of
      // leaving a contradiction.
      c.nullable = true;
      c.default_value = DefaultValue::null();
    } else if (label == "Value") {
      c.default_value = DefaultValue::literal(typed);
    } else if (label == "Expression") {
      c.default_value = DefaultValue::expression(typed);
    } else if (label == "CURRENT_TIMESTAMP") {
      c.default_value = DefaultValue::current_timestamp();
    } else {
      c.default_value = {};
    }
  });
}

void remove_column(Designer& d, std::uint32_t id) {
  d.draft.remove_column(id);
  // Cleared before the refresh so that the selection doesn't keep the id of a removed column.
  if (d.selected_column == id) d.selected_column.reset();
  d.refresh();
}

void set_charset(Designer& d, std::uint32_t id, const std::string& charset) {
  with_column(d, id, [&](ColumnDef& c) {
    c.charset = charset;
    // A collation belongs to one charset, so the old one can't stay; empty means the default.
    c.collation.clear();
  });
}

void set_collation(Designer& d, std::uint32_t id, const std::string& collation) {
  with_column(d, id, [&](ColumnDef& c) { c.collation = collation; });
}

void toggle_on_update(Designer& d, std::uint32_t id) {
  with_column(d, id, [](ColumnDef& c) { c.on_update_now = !c.on_update_now; });
}

void toggle_zerofill(Designer& d, std::uint32_t id) {
  with_column(d, id, [](ColumnDef& c) { c.ty.zerofill = !c.ty.zerofill; });
}

void toggle_invisible(Designer& d, std::uint32_t id) {
  with_column(d, id, [](ColumnDef& c) { c.invisible = !c.invisible; });
}

void toggle_generated(Designer& d, std::uint32_t id) {
  with_column(d, id, [](ColumnDef& c) {
    if (c.generated) {
      c.generated.reset();
      // Leaves only the lambda; with_column still refreshes.
      return;
    }
    // A generated column takes its value from its expression, so auto-increment and a default
    // can't stand beside it. They don't return when the toggle is switched off.
    c.generated = ddl::Generated{};
    c.auto_increment = false;
    c.default_value = {};
  });
}

void set_generated_kind(Designer& d, std::uint32_t id, ddl::GeneratedKind kind) {
  with_column(d, id, [&](ColumnDef& c) {
    if (c.generated) c.generated->kind = kind;
  });
}

// Appends to an existing key rather than replacing it: with a primary key on a, calling this for b
// gives (a, b). A column already in the key is not added twice. The col pointer stays valid
// throughout because only the index list grows.
void make_primary(Designer& d, std::uint32_t id) {
  ColumnDef* col = d.column(id);
  if (col) {
    auto pk = std::find_if(d.draft.indexes.begin(), d.draft.indexes.end(),
                           [](const ddl::IndexDef& i) { return i.kind == ddl::IndexKind::Primary; });
    if (pk == d.draft.indexes.end()) {
      d.draft.indexes.insert(d.draft.indexes.begin(),
                             ddl::IndexDef::create("PRIMARY", ddl::IndexKind::Primary, {col->name}));
    } else if (std::none_of(pk->parts.begin(), pk->parts.end(),
                            [&](const ddl::IndexPart& p) { return p.column == col->name; })) {
      pk->parts.push_back(ddl::IndexPart{col->name, {}, std::nullopt, false});
    }
    col->nullable = false;
  }
  d.refresh();
}

bool restore_column(Designer& d, const std::string& name) {
  if (!d.original) return false;
  const auto& loaded = d.original->columns;
  auto it = std::find_if(loaded.begin(), loaded.end(), [&](const ColumnDef& c) { return c.name == name; });
  if (it == loaded.end()) return false;
  // Clamped because the draft may now be shorter than the loaded list: a column loaded at index 3
  // goes to index 1 in a draft of one column. Without the clamp the insert iterator would lie past
  // the end.
  const auto p = std::min(static_cast<std::size_t>(it - loaded.begin()), d.draft.columns.size());
  d.draft.columns.insert(d.draft.columns.begin() + static_cast<std::ptrdiff_t>(p), *it);
  d.refresh();
  return true;
}

void set_engine(Designer& d, const std::string& engine) {
  d.draft.options.engine = engine;
  d.refresh();
}

void set_table_charset(Designer& d, const std::string& charset) {
  d.draft.options.charset = charset;
  // Unlike set_charset for a column, this fills in the charset's default collation instead of
  // clearing it.
  d.draft.options.collation = d.meta.default_collation_for(charset);
  d.refresh();
}

void set_table_collation(Designer& d, const std::string& collation) {
  d.draft.options.collation = collation;
  d.refresh();
}

void set_row_format(Designer& d, const std::string& row_format) {
  d.draft.options.row_format = row_format;
  d.refresh();
}

void toggle_convert(Designer& d) {
  d.draft.options.convert = !d.draft.options.convert;
  d.refresh();
}

}  // namespace tavix::designer
