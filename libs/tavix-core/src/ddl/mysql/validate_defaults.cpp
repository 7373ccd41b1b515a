// MySQL validation of a column's default, ON UPDATE and visibility.

#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"
#include "validate_run.hpp"

namespace tavix_core::ddl::mysql::detail {

namespace {

// Checks one column's default, ON UPDATE, visibility and JSON type against the rules of the given
// MySQL or MariaDB version, and appends an issue to the shared Run for what it finds.
// check_defaults first switches on the kind of default, and for a literal it goes on by type
// family, with the helpers above it reading dates and quoting text. Its closing checks stand
// outside the switch and so run whatever the default was. Nothing stops at the first issue, so one
// column can collect several.
bool zero_date(std::string_view v) {
  if (v.empty()) return false;
  // At least one 0 has to turn up: "0000-00-00" counts as a zero date, while separators alone,
  // such as "--", do not.
  bool zero = false;
  for (char c : v) {
    if (c != ' ' && c != '0' && c != '-' && c != '.' && c != ':') return false;
    zero = zero || c == '0';
  }
  return zero;
}

// The year a literal begins with: four digits, or "+" and three.
std::optional<int> leading_year(std::string_view v) {
  // The size test comes first, so the loop never reads past the end of a short text.
  const auto digits = [&](std::size_t from, std::size_t n) {
    if (v.size() < from + n) return false;
    for (std::size_t i = from; i < from + n; ++i)
      if (!chars::is_digit(static_cast<unsigned char>(v[i]))) return false;
    return true;
  };
  // Four digits at most reach stoi, so it can neither throw nor overflow. "1970-01-01" gives 1970
  // and "+197" gives 197.
  if (digits(0, 4)) return std::stoi(std::string(v.substr(0, 4)));
  if (v.starts_with('+') && digits(1, 3)) return std::stoi(std::string(v.substr(1, 3)));
  return std::nullopt;
}

// Doubling keeps a quote inside the SQL string that the hint in check_defaults shows: it's becomes
// it''s.
std::string doubled_quotes(std::string_view v) {
  std::string out;
  for (char c : v) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

void check_defaults(Run& run, const ColumnDef& c, const TypeSpec& spec) {
  const IssueTarget t{IssueTarget::Kind::Column, c.id};
  const Family f = spec.family;
  // Only these two types can take the current time as a default or in ON UPDATE; both the switch
  // and the closing checks rely on this flag.
  const bool stamp = spec.name == "DATETIME" || spec.name == "TIMESTAMP";
  const std::string& v = c.default_value.text;
  switch (c.default_value.kind) {
    case DefaultValue::Kind::None:
      break;
    case DefaultValue::Kind::Null:
      if (!c.nullable)
        run.add(t, IssueField::Default, "DEFAULT NULL on a NOT NULL column: allow NULL or pick another default");
      break;
    case DefaultValue::Kind::CurrentTimestamp:
      if (!stamp)
        run.add(t, IssueField::Default,
                fmt::format("CURRENT_TIMESTAMP defaults only work on TIMESTAMP and DATETIME, not {}", spec.name));
      break;
    case DefaultValue::Kind::Expression:
      // A blank expression is caught first, so it gets this message rather than one about the
      // server version.
      if (chars::trim_white_space(v).empty()) {
        run.add(t, IssueField::Default, "Enter the default expression");
      } else if (is_now_expr(v)) {
        // A current-time expression is judged by the column type alone and skips the version test
        // below, because these defaults are older than general expression defaults.
        if (!stamp)
          run.add(t, IssueField::Default,
                  fmt::format("CURRENT_TIMESTAMP defaults only work on TIMESTAMP and DATETIME, not {}", spec.name));
      } else if (!run.mysql_at(8, 0, 13) && !run.mariadb_at(10, 2, 1)) {
        run.add(t, IssueField::Default,
                fmt::format("Expression defaults need MySQL 8.0.13+ ({} here)", run.server.label()));
      }
      break;
    case DefaultValue::Kind::Literal: {
      const bool large = f == Family::Text || f == Family::Blob || f == Family::Json || f == Family::Spatial;
      if (large) {
        if (!run.mariadb_at(10, 2, 1)) {
          // The hint is given only where the Expression case above would accept the result. An
          // older MySQL gets the bare message, as an expression would be refused there too.
          const std::string hint = run.mysql_at(8, 0, 13)
                                       ? fmt::format(": use an expression instead, e.g. ('{}')", doubled_quotes(v))
                                       : std::string();
          run.add(t, IssueField::Default,
                  fmt::format("{} columns can't have a literal DEFAULT on {}{}", spec.name, run.server.label(), hint));
        }
        // Leaves the switch but not the function, so the checks after it still run. On MariaDB
        // 10.2.1 and later a literal for these families gets here without an issue.
        break;
      }
      const std::string_view trimmed = chars::trim_white_space(v);
      if (f == Family::Integer) {
        // The sign is looked at only once the text is known to be an integer, so "-x" on an
        // UNSIGNED column gives one issue, not two. Trimming lets " -5" still show its minus sign.
        if (!is_integer_text(v))
          run.add(t, IssueField::Default, fmt::format("'{}' isn't an integer", v));
        else if (c.ty.is_unsigned && trimmed.starts_with('-'))
          run.add(t, IssueField::Default, "An UNSIGNED column can't default to a negative number");
      } else if (f == Family::FixedPoint || f == Family::FloatingPoint) {
        if (!is_number(v)) run.add(t, IssueField::Default, fmt::format("'{}' isn't a number", v));
      } else if (f == Family::Bit) {
        if (!is_bit_literal(v) && !is_integer_text(v))
          run.add(t, IssueField::Default, "Use a number or b'0101' for a BIT default");
      } else if (f == Family::String || f == Family::Binary) {
        // The length is compared in characters, not bytes: "héllo" takes six bytes in UTF-8 but
        // fits VARCHAR(5). A type without a length is not checked.
        if (c.ty.length && char_count(v) > *c.ty.length)
          run.add(t, IssueField::Default, fmt::format("Default is longer than {}({})", spec.name, *c.ty.length));
      } else if (f == Family::DateTime) {
        const auto year = leading_year(v);
        // Must stay ahead of the range test: "0000-00-00" on a TIMESTAMP has the leading year 0
        // and would otherwise be an error instead of a warning. TIME and YEAR are left out because
        // "00:00:00" and "0000" are ordinary values there.
        if (spec.name != "TIME" && spec.name != "YEAR" && zero_date(v))
          run.add(t, IssueField::Default, "Zero dates are rejected in strict mode (NO_ZERO_DATE / NO_ZERO_IN_DATE)",
                  Severity::Warning);
        else if (spec.name == "TIMESTAMP" && year && (*year < 1970 || *year > 2038))
          run.add(t, IssueField::Default,
                  "TIMESTAMP values must be between 1970-01-01 00:00:01 and 2038-01-19 03:14:07 UTC");
        else if (is_now_expr(v))
          run.add(t, IssueField::Default,
                  "This looks like CURRENT_TIMESTAMP: pick the CURRENT_TIMESTAMP default instead of a literal",
                  Severity::Warning);
      } else if (spec.name == "ENUM") {
        if (std::find(c.ty.values.begin(), c.ty.values.end(), v) == c.ty.values.end())
          run.add(t, IssueField::Default, fmt::format("'{}' isn't one of the ENUM values", v));
      } else if (spec.name == "SET" && !v.empty()) {
        // With no SET values defined the loop is skipped and a non-empty default is reported. An
        // empty default never gets here, since it stands for the empty set.
        bool ok = !c.ty.values.empty();
        std::size_t from = 0;
        while (ok) {
          // Each piece between commas must be a listed value. For "a,b" the pieces are "a" (comma
          // at 1, so from becomes 2) and "b". A trailing comma, as in "a,", leaves an empty last
          // piece, which is looked up like the others.
          const std::size_t comma = v.find(',', from);
          const std::string piece = v.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
          ok = std::find(c.ty.values.begin(), c.ty.values.end(), piece) != c.ty.values.end();
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
        if (!ok) run.add(t, IssueField::Default, fmt::format("'{}' isn't a combination of the SET values", v));
      }
      break;
    }
  }

  if (c.on_update_now && !stamp)
    run.add(t, IssueField::OnUpdate, "ON UPDATE CURRENT_TIMESTAMP only works on TIMESTAMP and DATETIME");
  if (c.invisible && !run.mysql_at(8, 0, 23) && !run.mariadb_at(10, 3, 3))
    run.add(t, IssueField::Table, fmt::format("Invisible columns need MySQL 8.0.23+ ({} here)", run.server.label()));
  // Only a warning, because the outcome depends on the server variable
  // explicit_defaults_for_timestamp, which is on by default from MySQL 8.0.2. Nullable and
  // generated columns are not affected.
  if (spec.name == "TIMESTAMP" && !c.nullable && c.default_value.kind == DefaultValue::Kind::None && !c.generated &&
      run.server.flavor != Flavor::MariaDb && !run.server.at_least(8, 0, 2))
    run.add(t, IssueField::Default,
            "Without a default, MySQL 5.7 may add DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP to the first "
            "TIMESTAMP NOT NULL column",
            Severity::Warning);
  if (spec.name == "JSON" && run.server.flavor == Flavor::MariaDb)
    run.add(t, IssueField::Type, "MariaDB stores JSON as LONGTEXT with a JSON_VALID check", Severity::Warning);
}

}  // namespace tavix_core::ddl::mysql::detail
