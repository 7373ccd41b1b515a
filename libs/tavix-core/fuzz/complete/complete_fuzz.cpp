// Fuzzes complete_impl: no crash, at most 200 results, a replace range inside
// the text and, for valid UTF-8, on character boundaries.
//
// Input: byte 0 picks the dialect and whether a catalog is loaded, bytes 1-2
// the cursor; the rest is the editor text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/complete/complete.hpp"

namespace {
using namespace tavix_core;

// An empty `key` means a column without an index; the type is the same for all of them.
ColumnInfo col(const char* name, const char* key = "") {
  ColumnInfo c;
  c.name = name;
  c.key = key;
  c.column_type = "int";
  return c;
}

const Catalog& catalog() {
  // Built on the first call and shared by all later inputs, so it must stay constant for a crash
  // to reproduce from its input alone.
  static const Catalog cat = [] {
    Catalog c;
    c.database = "shop";
    // Adds a table to both the name list and the column map, which have to agree on the name.
    auto table = [&](const char* name, std::vector<ColumnInfo> cols) {
      c.tables.push_back(name);
      c.table_columns[name] = std::move(cols);
    };
    table("customers", {col("id", "PRI"), col("name"), col("email", "UNI")});
    table("orders", {col("id", "PRI"), col("customer_id", "MUL"), col("order")});
    table("order_items", {col("order_id", "PRI"), col("line", "PRI"), col("qty")});
    // Names with spaces, mixed case and non-ASCII letters, like the dotted name and the column
    // called "order" nearby, reach the quoting and boundary cases.
    table("Order Details", {col("OrderID", "MUL"), col("Unit Price"), col("ünïcode_id")});
    table("sales.invoices", {col("id", "PRI"), col("order_id"), col("customer_id")});
    table("employees", {col("id", "PRI"), col("manager_id")});
    ForeignKey fk;
    fk.name = "fk_orders_customer";
    fk.table = "orders";
    fk.columns = {"customer_id"};
    fk.ref_schema = "shop";
    fk.ref_table = "customers";
    fk.ref_columns = {"id"};
    c.foreign_keys.push_back(fk);
    // Reuses `fk`, so ref_schema "shop" and ref_columns "id" carry over; the result is a key from
    // employees to itself.
    fk.name = "fk_emp";
    fk.table = "employees";
    fk.columns = {"manager_id"};
    fk.ref_table = "employees";
    c.foreign_keys.push_back(fk);
    return c;
  }();
  return cat;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: C3 BC ("ü") yields 2, while a stray BC yields 0 and is
    // rejected.
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The end of the text counts as a boundary; elsewhere the byte must not be a continuation byte
// (10xxxxxx).
bool on_boundary(std::string_view s, std::size_t at) {
  return at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const Driver dialect = static_cast<Driver>(data[0] % 3);
  // The top bit shares byte 0 with the dialect: 0x01 gives dialect 1 with the catalog, 0x82 (130)
  // dialect 1 without it.
  const bool with_catalog = (data[0] & 0x80) == 0;
  // Little-endian, up to 65535 and deliberately not clamped, so cursors past the end are tried
  // too.
  const std::size_t cursor = static_cast<std::size_t>(data[1]) | (static_cast<std::size_t>(data[2]) << 8);
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  static const std::vector<std::string> databases = {"shop", "Order db", "mysql"};

  // complete_impl takes no dialect argument, so the guard has to be alive during the call.
  complete::DialectGuard guard(dialect);
  auto r = complete::complete_impl(text, cursor, with_catalog ? &catalog() : nullptr, databases);
  if (r.completions.size() > 200) std::abort();
  if (r.start > r.end || r.end > text.size()) std::abort();
  // The range may not start after the cursor, clamped to the text: with cursor 272 in ten bytes,
  // start may be at most 10.
  if (r.start > std::min(cursor, text.size()) && !(r.start == 0 && r.end == 0)) std::abort();
  if (valid_utf8(text) && (!on_boundary(text, r.start) || !on_boundary(text, r.end))) std::abort();
  return 0;
}
