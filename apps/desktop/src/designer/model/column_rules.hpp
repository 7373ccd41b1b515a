#pragma once
// What the Columns and Options sections decide without a window: the
// server's feature gates, row states, the default-kind menu, cell kinds,
// enable rules, dropped columns, the type menu and `choose_type`, the
// options' choices, and the handlers of their controls.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "designer/model/designer.hpp"

namespace tavix::designer {

/// The features the connected server's flavour and version allow.
struct ServerGates {
  /// MySQL or MariaDB: Unsigned, ZEROFILL, ON UPDATE, the Charset and Collation rows, the table options.
  bool mysql_family = false;
  /// A "Value" default on Text, Blob, JSON and Spatial types (MariaDB 10.2.1+).
  bool value_default_on_blobs = false;
  /// The "Expression" default (MySQL 8.0.13+, MariaDB 10.2.1+).
  bool expression_default = false;
  /// Invisible columns (MySQL 8.0.23+, MariaDB 10.3.3+).
  bool invisible = false;
  /// Generated columns (MySQL 5.7.6+, MariaDB 10.2+).
  bool generated = false;
  /// Expression parts of an index (MySQL 8.0.13+, not MariaDB).
  bool expression_index_part = false;
};
ServerGates gates_for(const ddl::ServerInfo& server);

/// The family of a type name in the dialect's table; Other when unknown.
ddl::Family family_of(const ddl::Dialect& dialect, const std::string& type_name);

/// How a grid row stands against the loaded design.
enum class RowState : std::uint8_t { Unchanged, New, Changed };
RowState row_state(const Designer& d, const ddl::ColumnDef& column);
/// Every column's state by id, in one pass over both designs.
std::unordered_map<std::uint32_t, RowState> row_states(const Designer& d);

/// The default-kind menu of a column, in order.
std::vector<std::string> default_options(const Designer& d, const ddl::ColumnDef& column);
/// "None", "NULL", "Value", "Expression" or "CURRENT_TIMESTAMP".
std::string default_kind_name(ddl::DefaultValue::Kind kind);
/// The menu button's caption: "—" for None, "Expr" for Expression, else the name.
std::string default_button_label(ddl::DefaultValue::Kind kind);

/// The Length / values cell of a row.
enum class LengthCell : std::uint8_t { Dash, Width, Length, PrecisionScale, FractionalSeconds, Values };
LengthCell length_cell(const ddl::Dialect& dialect, const ddl::ColumnType& type);

bool unsigned_enabled(const Designer& d, const ddl::ColumnDef& column);
bool ai_enabled(const Designer& d, const ddl::ColumnDef& column);

/// The loaded columns no draft column claims by its loaded name, in loaded order.
std::vector<const ddl::ColumnDef*> dropped_columns(const Designer& d);

/// One row of the type menu: a family heading or a type.
struct TypeMenuRow {
  std::string label;
  bool heading = false;
  bool checked = false;
};
std::vector<TypeMenuRow> type_menu(const ddl::Dialect& dialect, const ddl::ServerInfo& server,
                                   const std::string& current);

/// The Options section's choices and texts.
struct OptionsChoices {
  bool mysql_family = false;
  std::vector<std::string> engines;
  std::vector<std::string> charsets;
  /// "" (the default) first.
  std::vector<std::string> collations;
  std::vector<std::string> row_formats;
  std::string engine_note;
  bool convert_visible = false;
  std::string summary;
};
OptionsChoices options_choices(const Designer& d);

/// The detail panel's charset and collation menus.
struct CharsetChoices {
  /// "" (the table default) first.
  std::vector<std::string> charsets;
  /// "" (the default) first.
  std::vector<std::string> collations;
  /// "inherits {}" when the column has no charset of its own, else empty.
  std::string note;
};
CharsetChoices charset_choices(const Designer& d, const ddl::ColumnDef& column);

// Handlers of the Columns and Options controls: each finds its object by id
// and ends in refresh, unless said otherwise.

/// Re-types the column from the type table's row of that name; none: nothing.
/// The length, scale and values texts are then the caller's to reset.
bool choose_type(Designer& d, std::uint32_t id, const std::string& type_name);
/// Selects the column; false when it already was.
bool select_column(Designer& d, std::uint32_t id);
void toggle_unsigned(Designer& d, std::uint32_t id);
void toggle_null(Designer& d, std::uint32_t id);
void toggle_ai(Designer& d, std::uint32_t id);
/// The default by menu label, taking the default input's text for Value and Expression.
void set_default_mode(Designer& d, std::uint32_t id, const std::string& label, const std::string& typed);
void remove_column(Designer& d, std::uint32_t id);
void set_charset(Designer& d, std::uint32_t id, const std::string& charset);
void set_collation(Designer& d, std::uint32_t id, const std::string& collation);
void toggle_on_update(Designer& d, std::uint32_t id);
void toggle_zerofill(Designer& d, std::uint32_t id);
void toggle_invisible(Designer& d, std::uint32_t id);
void toggle_generated(Designer& d, std::uint32_t id);
void set_generated_kind(Designer& d, std::uint32_t id, ddl::GeneratedKind kind);
/// The column into the primary key (made first when there is none), NOT NULL.
void make_primary(Designer& d, std::uint32_t id);
/// The loaded column of that name back at its loaded position; false (and
/// no refresh) when no loaded column has it.
bool restore_column(Designer& d, const std::string& name);
void set_engine(Designer& d, const std::string& engine);
/// The table charset, with its default collation.
void set_table_charset(Designer& d, const std::string& charset);
void set_table_collation(Designer& d, const std::string& collation);
void set_row_format(Designer& d, const std::string& row_format);
void toggle_convert(Designer& d);

}  // namespace tavix::designer
