// MySQL and MariaDB validation: the frame of the pass, the table rules, the
// column rules, the AUTO_INCREMENT count and the row size.

#include <unordered_set>

#include "tavix/text/ascii.hpp"
#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"
#include "validate_run.hpp"

namespace tavix_core::ddl {

namespace mysql::detail {

namespace {

// ENUM and SET members compare under full Unicode case folding ("STRASSE"
// and "straße" are one value); bytes that are not UTF-8 compare as they are.
std::string member_key(const std::string& v) { return chars::is_valid_utf8(v) ? chars::unicode_fold(v) : v; }

// The families that may carry UNSIGNED and ZEROFILL. For known types this is the same set as in
// type_sql, and the two should stay in step.
bool numeric(Family f) { return f == Family::Integer || f == Family::FixedPoint || f == Family::FloatingPoint; }

bool listed_charset(const ServerMeta& m, std::string_view name) {
  for (const auto& c : m.charsets)
    if (chars::iequals(c.name, name)) return true;
  return false;
}

void table_rules(Run& run) {
  const TableDesign& d = run.design;
  const TableOptions& o = d.options;
  // A default target stands for the table as a whole, not for one of its columns.
  const IssueTarget t{};
  check_name(run, d.name, "Table", t);
  if (d.columns.empty()) run.add(t, IssueField::Table, "A table needs at least one column");
  // An empty engine list proves nothing about the name, so the check is skipped. The character set
  // and collation checks below treat their lists the same way.
  if (!o.engine.empty() && !run.meta.engines.empty()) {
    const Engine* found = nullptr;
    for (const auto& e : run.meta.engines)
      if (chars::iequals(e.name, o.engine)) {
        found = &e;
        break;
      }
    if (!found)
      run.add(t, IssueField::Engine, fmt::format("This server has no {} engine", o.engine));
    else if (!found->usable())
      run.add(t, IssueField::Engine, fmt::format("The {} engine is disabled on this server", found->name));
  }
  if (!o.charset.empty() && !run.meta.charsets.empty() && !listed_charset(run.meta, o.charset))
    run.add(t, IssueField::Charset, fmt::format("Unknown character set {}", o.charset));
  if (!o.collation.empty() && !run.meta.collations.empty()) {
    // The owner is compared only when the table names a character set too: utf8mb4 with
    // latin1_swedish_ci is reported, while latin1_swedish_ci alone is accepted and sets the
    // table's character set in validate.
    const Collation* co = run.collation(o.collation);
    if (!co)
      run.add(t, IssueField::Collation, fmt::format("Unknown collation {}", o.collation));
    else if (!o.charset.empty() && !chars::iequals(o.charset, co->charset))
      run.add(t, IssueField::Collation, fmt::format("{} belongs to {}, not {}", co->name, co->charset, o.charset));
  }
  if (chars::iequals(o.engine, "InnoDB") && chars::iequals(o.row_format, "FIXED"))
    run.add(t, IssueField::RowFormat, "InnoDB doesn't support ROW_FORMAT=FIXED");
  // A row format that is no plain word is left out of the DDL.
  if (!o.row_format.empty() && !is_plain_word(o.row_format))
    run.add(t, IssueField::RowFormat, fmt::format("Unknown row format {}", o.row_format));
}

// Checks length, scale and values against the type's kind. `bpc` is the byte width of the column's
// widest character and must not be 0, because the VARCHAR limit divides by it.
void parameter_rules(Run& run, const ColumnDef& c, const TypeSpec& spec, std::uint32_t bpc,
                     const std::string& charset) {
  const IssueTarget t{IssueTarget::Kind::Column, c.id};
  const ColumnType& ty = c.ty;
  switch (spec.kind) {
    case ParamKind::None:
      break;
    case ParamKind::Width:
      // The error comes before the deprecation warning, so a bad width gets one message.
      // TINYINT(1) is exempt from the warning because it is the usual form of a boolean.
      if (ty.length && (*ty.length == 0 || *ty.length > 255))
        run.add(t, IssueField::Length, "Display width must be 1–255");
      else if (ty.length && run.mysql_at(8, 0, 17) && !(spec.name == "TINYINT" && *ty.length == 1))
        run.add(t, IssueField::Length,
                "Integer display width is deprecated in MySQL 8.0.17+ and has no effect on storage", Severity::Warning);
      break;
    case ParamKind::PrecisionScale:
      if (ty.length && (*ty.length == 0 || *ty.length > spec.a))
        run.add(t, IssueField::Length, fmt::format("DECIMAL precision must be 1–{}", spec.a));
      // A scale without a precision is measured against MySQL's default precision of 10: scale 12
      // alone passes the limit of 30 but is then larger than the precision.
      if (ty.scale && *ty.scale > spec.b)
        run.add(t, IssueField::Scale, fmt::format("DECIMAL scale must be 0–{}", spec.b));
      else if (ty.scale && *ty.scale > (ty.length ? *ty.length : 10))
        run.add(t, IssueField::Scale, "Scale can't be larger than precision");
      break;
    case ParamKind::MD:
      // The three branches are a scale alone, a single precision as in FLOAT(24), and the pair
      // (M,D). With neither parameter there is nothing to check.
      if (ty.scale && !ty.length) {
        run.add(t, IssueField::Length, "Set the precision when giving a scale");
      } else if (ty.length && !ty.scale) {
        if (*ty.length >= 54) run.add(t, IssueField::Length, "FLOAT(p) precision must be 0–53");
      } else if (ty.length && ty.scale) {
        if (*ty.length == 0 || *ty.length > 255) run.add(t, IssueField::Length, "Precision must be 1–255");
        if (*ty.scale > 30 || *ty.scale > *ty.length)
          run.add(t, IssueField::Scale, "Scale must be ≤ 30 and ≤ precision");
        if (run.mysql_at(8, 0, 17))
          run.add(t, IssueField::Length,
                  fmt::format("{}(M,D) is deprecated in MySQL 8.0.17+; prefer DECIMAL for exact values", spec.name),
                  Severity::Warning);
      }
      break;
    case ParamKind::Length:
      if (!ty.length) {
        if (spec.needs_length) run.add(t, IssueField::Length, fmt::format("{} needs a length", spec.name));
      } else if (*ty.length < spec.a || *ty.length > spec.b) {
        run.add(t, IssueField::Length, fmt::format("{} length must be between {} and {}", spec.name, spec.a, spec.b));
      } else if (spec.name == "VARCHAR" && *ty.length > 65533 / bpc) {
        // The limit is the 65,535-byte row less the two bytes that store the length. At 4 bytes
        // per character, 65533 / 4 = 16383, so VARCHAR(20000) is refused there but fits a one-byte
        // character set.
        run.add(t, IssueField::Length,
                fmt::format("VARCHAR({}) is too long for {} ({} bytes/char): at most {}. Use TEXT instead", *ty.length,
                            charset, bpc, 65533 / bpc));
      }
      break;
    case ParamKind::FractionalSeconds:
      if (ty.length && *ty.length > 6) run.add(t, IssueField::Length, "Fractional seconds must be 0–6");
      break;
    case ParamKind::Values: {
      if (ty.values.empty()) run.add(t, IssueField::Values, fmt::format("{} needs at least one value", spec.name));
      // `spec.a` is the member limit from the type table: 65535 for ENUM and 64 for SET.
      if (ty.values.size() > spec.a)
        run.add(t, IssueField::Values, fmt::format("{} allows at most {} values", spec.name, spec.a));
      // Stops at the first bad value, so one list yields at most one message from this loop.
      std::unordered_set<std::string> seen;
      for (const auto& v : ty.values) {
        if (!seen.insert(member_key(v)).second) {
          run.add(t, IssueField::Values, fmt::format("Duplicate value '{}'", v));
          break;
        }
        // MySQL writes a SET value as its members joined by commas, so a comma inside a member
        // would be ambiguous.
        if (spec.name == "SET" && v.find(',') != std::string::npos) {
          run.add(t, IssueField::Values, "SET values can't contain commas");
          break;
        }
      }
      break;
    }
  }
}

// Tells whether an AUTO_INCREMENT column leads a key. For a key on (a, id) this holds for `a` and
// not for `id`. Index kinds other than these three don't count, nor does a first part that is an
// expression.
bool first_of_key(const TableDesign& d, std::string_view column) {
  for (const auto& ix : d.indexes) {
    if (ix.kind != IndexKind::Primary && ix.kind != IndexKind::Unique && ix.kind != IndexKind::Index) continue;
    if (ix.parts.empty()) continue;
    const IndexPart& p = ix.parts.front();
    if (chars::trim_white_space(p.expression).empty() && chars::iequals(p.column, column)) return true;
  }
  return false;
}

}  // namespace

// Counts code points, not bytes, because MySQL's name limits are in characters: "é" is two bytes
// in UTF-8 but counts as one. next_code_point moves `i` forward.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) chars::next_code_point(s, i);
  return n;
}

// Looks the name up without regard to case. The pointer refers to an entry of the metadata list
// and is null when the name isn't listed, so callers must test it.
const Collation* Run::collation(std::string_view name) const {
  for (const auto& c : meta.collations)
    if (chars::iequals(c.name, name)) return &c;
  return nullptr;
}

std::uint32_t Run::bytes_per_char(std::string_view charset) const {
  const std::uint32_t n = meta.maxlen(charset);
  // A width of 0 becomes 1, which keeps the division in parameter_rules valid and still counts a
  // byte per character in the row size.
  return n == 0 ? 1 : n;
}

// Reports at most one problem per name, in this order: blank, too long, trailing space. The blank
// test comes first so that back() is never called on an empty name.
void check_name(Run& run, std::string_view name, std::string_view label, IssueTarget target) {
  if (chars::trim_white_space(name).empty())
    run.add(target, IssueField::Name, fmt::format("{} name is required", label));
  else if (char_count(name) > 64)
    run.add(target, IssueField::Name, fmt::format("{} names are limited to {} characters", label, 64));
  else if (name.back() == ' ')
    run.add(target, IssueField::Name, fmt::format("{} names can't end with a space", label));
}

// Ignores case, as MySQL does for column names. The result points into design.columns and is null
// when no column matches.
const ColumnDef* find_column(const TableDesign& design, std::string_view name) {
  for (const auto& c : design.columns)
    if (chars::iequals(c.name, name)) return &c;
  return nullptr;
}

}  // namespace mysql::detail

// Estimates the bytes a column takes towards the row limit; `b` is the bytes per character. Names
// are compared exactly, so they must be the upper-case ones that parse_type produces: anything
// else falls through to the final 12.
std::uint64_t mysql::row_bytes(const ColumnType& type, std::uint32_t b) {
  const std::string& n = type.name;
  const std::uint64_t len = type.length.value_or(0);
  // Two digits of fractional seconds share a byte, rounded up: DATETIME(3) takes 5 + 2 = 7 bytes
  // and DATETIME(6) takes 5 + 3 = 8.
  const auto half = [&](std::uint64_t base) { return base + (len + 1) / 2; };
  if (n == "TINYINT" || n == "YEAR") return 1;
  if (n == "SMALLINT") return 2;
  if (n == "MEDIUMINT" || n == "DATE") return 3;
  if (n == "INT" || n == "INTEGER" || n == "INET4") return 4;
  if (n == "BIGINT" || n == "DOUBLE") return 8;
  // A FLOAT precision above 24 is stored as a double. Without a length, `len` is 0 and the result
  // is 4.
  if (n == "FLOAT") return len <= 24 ? 4 : 8;
  if (n == "DECIMAL") {
    static constexpr std::uint64_t kDigits[9] = {0, 1, 1, 2, 2, 3, 3, 4, 4};
    const std::uint64_t p = type.length.value_or(10);
    const std::uint64_t s = type.scale.value_or(0);
    // A scale above the precision is reported elsewhere, but the size is still computed, and p - s
    // would wrap around in unsigned arithmetic.
    const std::uint64_t i = s > p ? 0 : p - s;
    // Integer and fraction digits are packed separately, nine digits to four bytes, with kDigits
    // giving the bytes for the remainder. DECIMAL(10,2) has 8 and 2 digits: 4 + 1 = 5 bytes.
    return 4 * (i / 9 + s / 9) + kDigits[i % 9] + kDigits[s % 9];
  }
  if (n == "BIT") return type.length ? (len + 7) / 8 : 1;
  if (n == "CHAR") return std::uint64_t{b} * (type.length ? len : 1);
  if (n == "BINARY") return type.length ? len : 1;
  if (n == "VARCHAR") {
    // Widened to 64 bits before multiplying, so a huge length can't overflow. The length prefix
    // takes a second byte once the data can exceed 255 bytes: with 4-byte characters, VARCHAR(63)
    // takes 253 bytes and VARCHAR(64) takes 258.
    const std::uint64_t bytes = std::uint64_t{b} * len;
    return bytes + 1 + (bytes > 255 ? 1 : 0);
  }
  if (n == "VARBINARY") return len + 1 + (len > 255 ? 1 : 0);
  if (n == "TIME") return half(3);
  if (n == "DATETIME") return half(5);
  if (n == "TIMESTAMP") return half(4);
  if (n == "ENUM") return type.values.size() <= 255 ? 1 : 2;
  // One bit per member, rounded up to bytes: 9 members take 2. An empty list still counts as 1.
  if (n == "SET") return std::max<std::uint64_t>(1, (type.values.size() + 7) / 8);
  if (n == "UUID" || n == "INET6") return 16;
  // TEXT, BLOB, JSON and spatial types keep their data outside this count and add a flat 12 bytes,
  // whatever their length.
  return 12;
}

// Runs the table rules, then one pass over the columns that also gathers totals, then the checks
// on those totals and the keys. The issues collect in `run` in that order.
std::vector<Issue> mysql::validate(const TableDesign& d, const ServerMeta& meta, const Catalog* catalog) {
  detail::Run run{d, meta, catalog, meta.server, {}, {}};
  const TableOptions& o = d.options;
  // The table's character set comes from its own setting, else from its collation, else from the
  // server default. It must be settled before the column loop, where columns without their own
  // setting inherit it.
  if (!o.charset.empty())
    run.table_charset = o.charset;
  else if (const Collation* co = o.collation.empty() ? nullptr : run.collation(o.collation); co && !co->charset.empty())
    run.table_charset = co->charset;
  else
    run.table_charset = meta.default_charset;

  detail::table_rules(run);

  std::unordered_set<std::string> seen;
  std::size_t auto_increments = 0, nullable = 0;
  std::uint64_t row = 0;
  for (const ColumnDef& c : d.columns) {
    const IssueTarget t{IssueTarget::Kind::Column, c.id};
    if (c.nullable) ++nullable;
    detail::check_name(run, c.name, "Column", t);
    // Names are compared in lower case, so `Id` and `id` clash. Empty names are skipped because
    // check_name has already reported them.
    if (!c.name.empty() && !seen.insert(chars::lowered(c.name)).second)
      run.add(t, IssueField::Name, fmt::format("Duplicate column name `{}`", c.name));
    const TypeSpec* spec = MySqlDialect::type_spec(c.ty.name);
    if (!spec) {
      run.add(t, IssueField::Type, fmt::format("Unknown type {}", c.ty.name));
      // Without a type entry the checks below have nothing to work on, so the column gets no
      // further messages and adds nothing to the row size or the AUTO_INCREMENT count.
      continue;
    }
    if (!MySqlDialect::type_available(*spec, run.server))
      run.add(t, IssueField::Type, fmt::format("{} isn't available on {}", spec->name, run.server.label()));

    // The same order as for the table: the column's character set, then that of its collation,
    // then the table's. An unknown collation falls back to the table's set and is reported below.
    std::string charset = c.charset;
    if (charset.empty()) {
      const Collation* co = c.collation.empty() ? nullptr : run.collation(c.collation);
      charset = co ? co->charset : run.table_charset;
    }
    const std::uint32_t bpc = run.bytes_per_char(charset);
    detail::parameter_rules(run, c, *spec, bpc, charset);

    const Family f = spec->family;
    if ((c.ty.is_unsigned || c.ty.zerofill) && !detail::numeric(f))
      run.add(t, IssueField::Zerofill,
              fmt::format("UNSIGNED/ZEROFILL only apply to numeric types, not {}", spec->name));
    if (c.ty.is_unsigned && (f == Family::FixedPoint || f == Family::FloatingPoint) && run.mysql_at(8, 0, 17))
      run.add(t, IssueField::Zerofill, "UNSIGNED on FLOAT/DOUBLE/DECIMAL is deprecated in MySQL 8.0.17+",
              Severity::Warning);
    if (c.ty.zerofill && run.mysql_at(8, 0, 17))
      run.add(t, IssueField::Zerofill, "ZEROFILL is deprecated in MySQL 8.0.17+", Severity::Warning);

    if ((!c.charset.empty() || !c.collation.empty()) && !has_charset(c.ty))
      run.add(t, IssueField::Charset, fmt::format("{} has no character set", spec->name));
    if (!c.charset.empty() && !meta.charsets.empty() && !detail::listed_charset(meta, c.charset))
      run.add(t, IssueField::Charset, fmt::format("Unknown character set {}", c.charset));
    if (!c.collation.empty() && !meta.collations.empty()) {
      const Collation* co = run.collation(c.collation);
      if (!co)
        run.add(t, IssueField::Collation, fmt::format("Unknown collation {}", c.collation));
      else if (!chars::iequals(co->charset, charset))
        run.add(t, IssueField::Collation, fmt::format("{} belongs to {}, not {}", co->name, co->charset, charset));
    }

    // A rename of an existing column. Expressions that still mention the old name block it, so
    // both indexes and generated columns are searched for that name.
    if (c.original_name && !c.original_name->empty() && *c.original_name != c.name) {
      const std::string& was = *c.original_name;
      for (const auto& ix : d.indexes)
        for (const auto& p : ix.parts)
          if (!chars::trim_white_space(p.expression).empty() && mentions(p.expression, was)) {
            run.add(t, IssueField::Name,
                    fmt::format("`{}` is used by functional index `{}`: drop that index (or rename after changing it) "
                                "first",
                                was, ix.name));
            // One message per index is enough, even if several of its parts use the column.
            break;
          }
      for (const auto& other : d.columns)
        if (other.id != c.id && other.generated && mentions(other.generated->expression, was))
          run.add(
              t, IssueField::Name,
              fmt::format("`{}` is used by generated column `{}`: update or drop that column first", was, other.name));
    }

    if (c.generated) {
      if (!run.server.generated_columns())
        run.add(t, IssueField::Generated,
                fmt::format("Generated columns need MySQL 5.7.6+ / MariaDB 10.2+ ({} here)", run.server.label()));
      if (chars::trim_white_space(c.generated->expression).empty())
        run.add(t, IssueField::Generated, "Enter the generation expression");
      if (!c.nullable && run.server.flavor == Flavor::MariaDb)
        run.add(t, IssueField::Nullable, "Generated columns can't be NOT NULL on MariaDB");
      if (c.auto_increment) run.add(t, IssueField::AutoIncrement, "A generated column can't be AUTO_INCREMENT");
      // An explicit NULL default is treated like no default here and in the AUTO_INCREMENT check
      // below.
      const auto k = c.default_value.kind;
      if (k != DefaultValue::Kind::None && k != DefaultValue::Kind::Null)
        run.add(t, IssueField::Default, "A generated column can't have a DEFAULT");
    }

    if (c.auto_increment) {
      if (f != Family::Integer && f != Family::FloatingPoint)
        run.add(t, IssueField::AutoIncrement,
                fmt::format("AUTO_INCREMENT needs an integer column, not {}", spec->name));
      if (f == Family::FloatingPoint && run.mysql_at(8, 0, 17))
        run.add(t, IssueField::AutoIncrement, "AUTO_INCREMENT on FLOAT/DOUBLE is deprecated", Severity::Warning);
      if (!detail::first_of_key(d, c.name))
        run.add(t, IssueField::AutoIncrement,
                fmt::format("AUTO_INCREMENT column `{}` must be the first column of a key: add it to the primary key "
                            "or an index",
                            c.name));
      // Counted even when the column has other errors; the limit of one per table is tested after
      // the loop.
      ++auto_increments;
      const auto k = c.default_value.kind;
      if (k != DefaultValue::Kind::None && k != DefaultValue::Kind::Null)
        run.add(t, IssueField::Default, "An AUTO_INCREMENT column can't have a DEFAULT");
    }

    // The server refuses this on a table with rows; the design can't tell.
    if (d.original_name && !c.original_name && f == Family::Spatial && !c.nullable &&
        c.default_value.kind == DefaultValue::Kind::None && !c.generated)
      run.add(t, IssueField::Nullable,
              "A new NOT NULL geometry column can't be added to a table that has rows: allow NULL first, or empty "
              "the table",
              Severity::Warning);
    detail::check_defaults(run, c, *spec);
    // Columns with reported errors still add their size, so the row check can run in the same
    // pass.
    row += row_bytes(c.ty, bpc);
  }

  if (auto_increments > 1) run.add({}, IssueField::Table, "A table can have only one AUTO_INCREMENT column");
  // Each nullable column costs one bit in the row, rounded up to bytes: 9 of them take 2.
  const std::uint64_t total = row + (nullable + 7) / 8;
  // Catches tables whose columns each fit alone. Two VARCHAR(9000) columns at 4 bytes per
  // character pass the 16383 limit, but take 36002 bytes each and 72004 together.
  if (total > 65535)
    run.add({}, IssueField::Table,
            fmt::format("Row size too large: {} bytes, the limit is 65,535 (TEXT/BLOB count as ~12). Shorten VARCHAR "
                        "columns or use TEXT",
                        total));

  detail::check_keys(run);
  // The explicit move is needed because `issues` is a member of a local object, and a plain return
  // would copy the vector.
  return std::move(run.issues);
}

std::vector<Issue> MySqlDialect::validate(const TableDesign& design, const ValidationContext& context) {
  return mysql::validate(design, context.meta, context.catalog);
}

}  // namespace tavix_core::ddl
