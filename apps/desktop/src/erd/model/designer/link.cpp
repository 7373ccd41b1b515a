/*
 * Turns a link between two tables into a foreign key in two steps. open_link takes indices into
 * the diagram model, decides which side is the child and fills an FkPop with names, types and
 * suggested options, or returns a text instead. link_edit then turns an FkPop into an edit that
 * adds the key, and where needed its column and index, to a table design. The other functions
 * supply names that fit the dialect's limit, the type comparison and the popover's position.
 */
#include "erd/model/designer/link.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "tavix/text/ascii.hpp"

namespace tavix::erd::designer {

namespace ddl = tavix_core::ddl;
using tavix_core::chars::iequals;
using tavix_core::erd::ErdColumn;
using tavix_core::erd::ErdModel;
using tavix_core::erd::ErdTable;

namespace {

bool ends_with(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Finds a column without regard to ASCII case. The pointer leads into the table's own vector, so
// it holds only while those columns aren't changed.
const ErdColumn* column_ci(const ErdTable& t, const std::string& name) {
  for (const auto& c : t.columns)
    if (iequals(c.name, name)) return &c;
  return nullptr;
}

bool is_key(const ErdColumn& c) { return c.pk || c.unique; }

/// A free name "{base}" or "{base}_{n}" from 2 on, the base cut to fit.
template <typename Taken>
std::string free_name(const std::string& proposal, NameLimit limit, Taken taken) {
  std::string name = cut_name(proposal, limit.max, limit.bytes);
  if (!taken(name)) return name;
  for (int n = 2;; ++n) {
    const std::string suffix = fmt::format("_{}", n);
    // The base gives way to the suffix: with a limit of 63, "_2" leaves 61 for the name. Each
    // round cuts the first name again, so suffixes don't pile up.
    const std::size_t room = limit.max > suffix.size() ? limit.max - suffix.size() : 0;
    std::string next = cut_name(name, room, limit.bytes) + suffix;
    if (!taken(next)) return next;
  }
}

}  // namespace

// PostgreSQL limits identifiers to 63 bytes; for other dialects the limit is 64 characters. The
// flag tells cut_name which unit to count.
NameLimit name_limit(const ddl::Dialect& dialect) {
  return dialect.name() == "PostgreSQL" ? NameLimit{63, true} : NameLimit{64, false};
}

// Advances by whole UTF-8 characters and stops before the one that would pass the limit. "aé" with
// a limit of 2 stays whole when counting characters, but becomes "a" when counting bytes, as "é"
// takes two.
std::string cut_name(const std::string& text, std::size_t max, bool bytes) {
  std::size_t units = 0, end = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
    units += bytes ? len : 1;
    if (units > max) break;
    i += len;
    end = i;
  }
  return text.substr(0, end);
}

// Guesses a singular from English endings: "categories" gives "category", "addresses" gives
// "address", "users" gives "user", while "class" is left alone. The longer endings must be tested
// before the plain "s".
std::string stem(const std::string& table) {
  if (table.size() >= 3 && ends_with(table, "ies")) return table.substr(0, table.size() - 3) + "y";
  if (ends_with(table, "ses")) return table.substr(0, table.size() - 3) + "s";
  if (ends_with(table, "s") && !ends_with(table, "ss")) return table.substr(0, table.size() - 1);
  return table;
}

// "users" and "id" propose "user_id", then "user_id_2", "user_id_3" and so on until the child has
// no such column in any case.
std::string column_proposal(const std::string& ref_table, const std::string& ref_column, const ErdTable& child) {
  std::string first = fmt::format("{}_{}", stem(ref_table), ref_column);
  if (!column_ci(child, first)) return first;
  for (int n = 2;; ++n)
    if (auto next = fmt::format("{}_{}", first, n); !column_ci(child, next)) return next;
}

// Compares in lower case against every relationship in the diagram, not just those of this table.
std::string constraint_name(const std::string& table, const std::string& column, const ErdModel& model,
                            NameLimit limit) {
  std::set<std::string> taken;
  for (const auto& e : model.edges) taken.insert(tavix_core::chars::lowered(e.name));
  return free_name(fmt::format("fk_{}_{}", table, column), limit,
                   [&](const std::string& n) { return taken.count(tavix_core::chars::lowered(n)) > 0; });
}

// Compares parsed types, not their texts. Integers must agree in name and sign, fixed-point types
// in length, scale and sign, while strings and binaries need only the same family, so their
// lengths may differ. A type the dialect doesn't know counts as a mismatch.
KeyCheck key_check(const ddl::Dialect& dialect, const std::string& child_type, const std::string& parent_type,
                   bool child_is_primary) {
  const auto c = dialect.parse_type(child_type), p = dialect.parse_type(parent_type);
  const auto *cs = dialect.type_spec(c.name), *ps = dialect.type_spec(p.name);
  bool ok = false, integers = false;
  if (cs && ps) {
    switch (cs->family) {
      case ddl::Family::Integer:
        if (ps->family == ddl::Family::Integer) {
          ok = c.name == p.name && c.is_unsigned == p.is_unsigned;
          integers = !ok;
        }
        break;
      case ddl::Family::FixedPoint:
        ok = ps->family == ddl::Family::FixedPoint && c.length == p.length && c.scale == p.scale &&
             c.is_unsigned == p.is_unsigned;
        break;
      case ddl::Family::String:
      case ddl::Family::Binary:
        ok = ps->family == cs->family;
        break;
      default:
        ok = ps->family == cs->family && c.name == p.name;
        break;
    }
  }
  KeyCheck out;
  if (ok) return out;
  out.mismatch = integers ? fmt::format("{} \xE2\x86\x92 {}: integer key columns need the same size and sign",
                                        child_type, parent_type)
                          : fmt::format("{} can't reference {}: the types are incompatible", child_type, parent_type);
  // The fix retypes the child to the parent's type. It isn't offered for a primary key column.
  if (!child_is_primary) out.fix = parent_type;
  return out;
}

// Yields a filled FkPop, an empty text for an index out of range, or a message for the user when
// the target has no usable key.
std::variant<FkPop, std::string> open_link(const ErdModel& model, const ddl::Dialect& dialect, std::size_t st,
                                           std::size_t sc, std::size_t tt, std::optional<std::size_t> tc,
                                           std::pair<float, float> anchor) {
  if (st >= model.tables.size() || tt >= model.tables.size() || sc >= model.tables[st].columns.size())
    return std::string();
  const ErdTable& source = model.tables[st];
  const ErdTable& target = model.tables[tt];
  const ErdColumn& s = source.columns[sc];
  FkPop pop;
  pop.anchor = anchor;
  if (tc) {
    if (*tc >= target.columns.size()) return std::string();
    const ErdColumn& c = target.columns[*tc];
    // The key column becomes the parent whichever way the link was drawn: from users.id to
    // orders.user_id, orders is the child. If both or neither are keys, the source stays the
    // child.
    const bool reversed = is_key(s) && !is_key(c);
    pop.child_table = reversed ? target.name : source.name;
    pop.child_column = reversed ? c.name : s.name;
    pop.parent_table = reversed ? source.name : target.name;
    pop.parent_column = reversed ? s.name : c.name;
  } else if (is_key(s)) {
    // A key linked to a table as a whole gets a new column there to hold the reference.
    pop.child_table = target.name;
    pop.parent_table = source.name;
    pop.parent_column = s.name;
    pop.column_to_add = column_proposal(source.name, s.name, target);
    pop.child_column = *pop.column_to_add;
  } else {
    std::vector<const ErdColumn*> keys;
    for (const auto& c : target.columns)
      if (c.pk) keys.push_back(&c);
    // One source column can't reference a key made of several, and without a primary key there is
    // nothing to choose.
    if (keys.size() != 1)
      return fmt::format("{} needs a single-column primary key to be referenced; drop onto a column instead",
                         target.name);
    pop.child_table = source.name;
    pop.child_column = s.name;
    pop.parent_table = target.name;
    pop.parent_column = keys[0]->name;
  }
  const auto parent = model.table(pop.parent_table);
  const ErdColumn* pc = parent ? column_ci(model.tables[*parent], pop.parent_column) : nullptr;
  pop.parent_type = pc ? pc->type_text : std::string();
  const ErdColumn* cc = nullptr;
  if (!pop.column_to_add)
    if (auto child = model.table(pop.child_table)) cc = column_ci(model.tables[*child], pop.child_column);
  // A column still to be added takes the parent's type, so there is nothing to compare and the
  // check below is skipped.
  pop.child_type = cc ? cc->type_text : pop.parent_type;
  if (cc) {
    auto check = key_check(dialect, pop.child_type, pop.parent_type, cc->pk);
    pop.mismatch = std::move(check.mismatch);
    pop.type_fix = std::move(check.fix);
  }
  // SET NULL is suggested only where the existing child column can hold null; a column to be added
  // starts with RESTRICT.
  pop.on_delete = cc && cc->nullable ? "SET NULL" : "RESTRICT";
  pop.name = constraint_name(pop.child_table, pop.child_column, model, name_limit(dialect));
  pop.add_index = !cc || !(cc->pk || cc->unique || cc->indexed);
  pop.apply_fix = pop.type_fix.has_value();
  return pop;
}

std::pair<float, float> popover_place(std::pair<float, float> anchor, float cx, float cy, float w, float h,
                                      float height) {
  // The outer max is applied last, so in a small view the 12 margin at the left and top wins over
  // fitting the far edge. An anchor x of 500 with cx 0 and w 800 gives min(516, 408) = 408.
  const float left = std::max(std::min(anchor.first - cx + 16, w - 380 - 12), 12.0f);
  const float top = std::max(std::min(anchor.second - cy - 40, h - std::max(height, 330.0f) - 12), 12.0f);
  return {left, top};
}

// The edit owns a copy of the FkPop but refers to the dialect, which must outlive it. Later
// changes to the popover don't reach an edit already made.
Edit link_edit(const FkPop& pop, const ddl::Dialect& dialect) {
  const NameLimit limit = name_limit(dialect);
  std::string name(tavix_core::chars::trim_space(pop.name));
  return [pop, name, limit, &dialect](ErdTab&, ddl::TableDesign& d) {
    // The column has to exist before the steps below look it up by name.
    if (pop.column_to_add) {
      auto c = dialect.new_column(*pop.column_to_add);
      c.ty = dialect.parse_type(pop.parent_type);
      c.nullable = !iequals(pop.on_delete, "RESTRICT");
      d.columns.push_back(std::move(c));
    }
    // Searches afresh on each call, because adding to the columns can move them and leave an older
    // pointer dangling.
    auto first = [&]() -> ddl::ColumnDef* {
      for (auto& c : d.columns)
        if (c.name == pop.child_column) return &c;
      return nullptr;
    };
    if (pop.apply_fix && pop.type_fix)
      if (auto* c = first()) c->ty = dialect.parse_type(*pop.type_fix);
    // Deleting a parent row writes null here, so the column must allow it whatever it was before.
    if (iequals(pop.on_delete, "SET NULL"))
      if (auto* c = first()) c->nullable = true;
    // Only an index that starts with the child column counts; one listing it second can't serve
    // lookups by that column alone.
    const bool led = std::any_of(d.indexes.begin(), d.indexes.end(), [&](const ddl::IndexDef& ix) {
      return !ix.parts.empty() && ix.parts.front().column == pop.child_column;
    });
    if (!led && pop.add_index)
      d.indexes.push_back(ddl::IndexDef::create(
          cut_name(fmt::format("idx_{}_{}", pop.child_table, pop.child_column), limit.max, limit.bytes),
          ddl::IndexKind::Index, {pop.child_column}));
    auto fk = ddl::ForeignKeyDef::create(name, {pop.child_column}, pop.parent_table, {pop.parent_column});
    fk.on_update = pop.on_update;
    fk.on_delete = pop.on_delete;
    d.foreign_keys.push_back(std::move(fk));
    return true;
  };
}

}  // namespace tavix::erd::designer
