/*
 * Produces CREATE TABLE statements, either a fixed shop schema or a generated one of any size. In
 * both lists a table comes after the tables it references, so the statements must be run in order,
 * one string at a time. The two constants repeat the fixed schema's table and key counts by hand
 * and have to change along with it.
 */
#pragma once
// A shop schema of twelve related tables for the server tests and the
// screenshots; the same statements run on MariaDB and PostgreSQL.

#include <string>
#include <vector>

namespace erd_test {

// Adjacent literals join into one statement and the comma ends it, so a lost comma would merge two
// statements. The keys customers.referred_by and categories.parent_id point at their own table,
// which a CREATE TABLE may do; the others need their target created earlier.
inline std::vector<std::string> fixture_schema() {
  return {
      "CREATE TABLE regions (id INT PRIMARY KEY, name VARCHAR(60) NOT NULL)",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): long statements span lines
      "CREATE TABLE customers (id INT PRIMARY KEY, email VARCHAR(120) NOT NULL UNIQUE, name VARCHAR(80), "
      "region_id INT, referred_by INT, created_at TIMESTAMP NULL, "
      "CONSTRAINT customers_region FOREIGN KEY (region_id) REFERENCES regions (id), "
      "CONSTRAINT customers_referrer FOREIGN KEY (referred_by) REFERENCES customers (id))",
      "CREATE TABLE addresses (id INT PRIMARY KEY, customer_id INT NOT NULL, line1 VARCHAR(120) NOT NULL, "
      "city VARCHAR(60) NOT NULL, postcode VARCHAR(12), "
      "CONSTRAINT addresses_customer FOREIGN KEY (customer_id) REFERENCES customers (id) ON DELETE CASCADE)",
      "CREATE TABLE categories (id INT PRIMARY KEY, parent_id INT, name VARCHAR(60) NOT NULL, "
      "CONSTRAINT categories_parent FOREIGN KEY (parent_id) REFERENCES categories (id))",
      "CREATE TABLE suppliers (id INT PRIMARY KEY, name VARCHAR(80) NOT NULL, region_id INT, "
      "CONSTRAINT suppliers_region FOREIGN KEY (region_id) REFERENCES regions (id))",
      "CREATE TABLE products (id INT PRIMARY KEY, sku VARCHAR(32) NOT NULL UNIQUE, name VARCHAR(120) NOT NULL, "
      "category_id INT NOT NULL, supplier_id INT, price DECIMAL(10,2) NOT NULL, "
      "CONSTRAINT products_category FOREIGN KEY (category_id) REFERENCES categories (id), "
      "CONSTRAINT products_supplier FOREIGN KEY (supplier_id) REFERENCES suppliers (id))",
      "CREATE TABLE warehouses (id INT PRIMARY KEY, name VARCHAR(60) NOT NULL, region_id INT NOT NULL, "
      "CONSTRAINT warehouses_region FOREIGN KEY (region_id) REFERENCES regions (id))",
      "CREATE TABLE stock (warehouse_id INT NOT NULL, product_id INT NOT NULL, quantity INT NOT NULL, "
      "PRIMARY KEY (warehouse_id, product_id), "
      "CONSTRAINT stock_warehouse FOREIGN KEY (warehouse_id) REFERENCES warehouses (id), "
      "CONSTRAINT stock_product FOREIGN KEY (product_id) REFERENCES products (id))",
      "CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, address_id INT, "
      "status VARCHAR(20) NOT NULL, total DECIMAL(12,2) NOT NULL, placed_at TIMESTAMP NULL, "
      "CONSTRAINT orders_customer FOREIGN KEY (customer_id) REFERENCES customers (id), "
      "CONSTRAINT orders_address FOREIGN KEY (address_id) REFERENCES addresses (id) ON DELETE SET NULL)",
      "CREATE TABLE order_items (order_id INT NOT NULL, line INT NOT NULL, product_id INT NOT NULL, "
      "quantity INT NOT NULL, price DECIMAL(10,2) NOT NULL, PRIMARY KEY (order_id, line), "
      "CONSTRAINT items_order FOREIGN KEY (order_id) REFERENCES orders (id) ON DELETE CASCADE, "
      "CONSTRAINT items_product FOREIGN KEY (product_id) REFERENCES products (id))",
      "CREATE TABLE payments (id INT PRIMARY KEY, order_id INT NOT NULL UNIQUE, amount DECIMAL(12,2) NOT NULL, "
      "method VARCHAR(20) NOT NULL, "
      "CONSTRAINT payments_order FOREIGN KEY (order_id) REFERENCES orders (id))",
      "CREATE TABLE shipments (id INT PRIMARY KEY, order_id INT NOT NULL, warehouse_id INT NOT NULL, "
      "shipped_at TIMESTAMP NULL, tracking VARCHAR(40), "
      "CONSTRAINT shipments_order FOREIGN KEY (order_id) REFERENCES orders (id), "
      "CONSTRAINT shipments_warehouse FOREIGN KEY (warehouse_id) REFERENCES warehouses (id))",
  };
}

/// Tables and foreign keys of fixture_schema.
inline constexpr std::size_t kFixtureTables = 12;
// Counts constraints, not pairs of tables, and includes the two self-references. A table with two
// foreign keys, such as stock, adds two.
inline constexpr std::size_t kFixtureKeys = 17;

/// `n` tables in eight name families (one card colour each), each of the
/// later ones referencing one or two earlier tables: a diagram large enough
/// to be seen at a far zoom.
inline std::vector<std::string> large_schema(int n) {
  // The number of entries must match the modulus 8 used below to pick one.
  static const char* const kFamilies[] = {"order", "user", "stock", "billing", "ship", "audit", "crm", "hr"};
  std::vector<std::string> out;
  // n must not be negative: the cast would turn it into a huge size and reserve would throw.
  out.reserve(static_cast<std::size_t>(n));
  // The index keeps names unique while families repeat, so table 1 is "user_1" and table 9 is
  // "user_9".
  auto name = [](int i) { return std::string(kFamilies[i % 8]) + "_" + std::to_string(i); };
  for (int i = 0; i < n; ++i) {
    std::string sql = "CREATE TABLE " + name(i) + " (id INT PRIMARY KEY, label VARCHAR(60), created_at DATE";
    // Gives 1 to 9 extra columns, so card heights vary without randomness: table 0 gets 1, table 1
    // gets 8, table 2 gets 6. The pattern repeats every nine tables.
    const int cols = 1 + (i * 7) % 9;
    for (int c = 0; c < cols; ++c) sql += ", c" + std::to_string(c) + " INT";
    // Table 0 has nothing earlier to reference, and the remainder by i would divide by zero. The
    // index reduces to 3 % i, so tables 1, 2 and 3 reference 0, 1 and 0, and each later one
    // references table 3, which becomes a hub.
    if (i > 0)
      sql +=
          ", a_id INT, CONSTRAINT " + name(i) + "_a FOREIGN KEY (a_id) REFERENCES " + name((i * 5 + 3) % i) + " (id)";
    // i / 3 is smaller than i, so the target already exists: table 12 references table 4. Tables 9
    // to 11 reference table 3 through both columns, which gives parallel relationships.
    if (i > 8) sql += ", b_id INT, CONSTRAINT " + name(i) + "_b FOREIGN KEY (b_id) REFERENCES " + name(i / 3) + " (id)";
    out.push_back(sql + ")");
  }
  return out;
}

}  // namespace erd_test
