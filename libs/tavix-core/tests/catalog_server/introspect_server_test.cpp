// Catalog, object lists, indexes and definitions against the fixture schema.

#include <algorithm>

#include "fixture.hpp"
#include "tavix/catalog/load.hpp"

namespace catalog_server {
namespace {

using namespace tavix_core::catalog;

// SetUp runs anew for each test and engine, so a table one test adds, such as later, is not part
// of what another test expects. Where the setup opened no session, session_ stays null and the
// first assertion of a test stops it.
class IntrospectTest : public FixtureTest {};

// Points at the element inside the catalog's own list, so the result is good only while that
// catalog is held. An unknown table and an unknown column both end in null.
const ColumnInfo* find_column(const Catalog& c, const std::string& table, const std::string& name) {
  for (const auto& col : c.columns(table))
    if (col.name == name) return &col;
  return nullptr;
}

TEST_P(IntrospectTest, CatalogColumnsKeysAndCachedReloads) {
  ASSERT_TRUE(session_);
  auto loaded = sync(load(session_, db_, false));
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  // One star opens the result, the other the shared catalog; loaded has to outlive c, which is a
  // mere reference.
  const Catalog& c = **loaded;
  // Tables in public go by their bare name, those of another schema by schema.table.
  const std::string orders = is_mysql() ? "orders" : "sales.orders";
  // ASSERT rather than EXPECT, because the checks below dereference what find_column returns.
  ASSERT_NE(find_column(c, orders, "twice"), nullptr);
  ASSERT_NE(find_column(c, "customers", "id"), nullptr);
  EXPECT_EQ(find_column(c, "customers", "id")->key, "PRI");
  EXPECT_EQ(find_column(c, "customers", "id")->extra, is_mysql() ? "auto_increment" : "IDENTITY");
  // MySQL marks the first column of a composite unique key MUL.
  EXPECT_EQ(find_column(c, "customers", "region")->key, is_mysql() ? "MUL" : "UNI");
  if (!is_mysql()) {
    // A serial column is told apart from the identity column of customers, although both fill
    // themselves from a sequence.
    EXPECT_EQ(find_column(c, orders, "id")->extra, "SERIAL");
    EXPECT_EQ(find_column(c, orders, "twice")->extra, "GENERATED");
    EXPECT_NE(std::find(c.tables.begin(), c.tables.end(), "events"), c.tables.end());
    EXPECT_NE(std::find(c.tables.begin(), c.tables.end(), "sales.totals"), c.tables.end());
    // The table is in sales, so the bare name must find nothing instead of falling back to another
    // schema.
    EXPECT_TRUE(c.columns("orders").empty());
  } else {
    EXPECT_EQ(find_column(c, "customers", "kind")->enum_values(), (std::vector<std::string>{"a", "b"}));
  }
  // Looks from the referenced side: the key is declared on orders and found by the table it points
  // to. columns and ref_columns pair up by position.
  const auto refs = c.referencing("customers");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0]->table, orders);
  EXPECT_EQ(refs[0]->columns, (std::vector<std::string>{"region", "code"}));
  EXPECT_EQ(refs[0]->ref_columns, (std::vector<std::string>{"region", "code"}));
  EXPECT_EQ(refs[0]->on_delete, "CASCADE");

  // Cached unless reloaded.
  setup(is_mysql() ? "CREATE TABLE later (x INT)" : "CREATE TABLE later (x int)");
  // The table later now exists on the server, yet this load must hand back the very same object;
  // comparing addresses proves that, where equal contents would not.
  auto again = sync(load(session_, db_, false));
  EXPECT_EQ(again->get(), loaded->get());
  auto fresh = sync(load(session_, db_, true));
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE((*fresh)->columns("later").empty());
  // A forced reload also replaces the cached catalog, so the next plain load sees the new table.
  EXPECT_EQ(session_->cached_catalog(db_), *fresh);
  // Forgetting gives the one forgotten; storing where none was gives none.
  EXPECT_EQ(session_->cache_catalog(db_, nullptr), *fresh);
  EXPECT_EQ(session_->cached_catalog(db_), nullptr);
  // The call returns what the cache held before, so null here shows that the nullptr stored above
  // really emptied it.
  EXPECT_EQ(session_->cache_catalog(db_, *fresh), nullptr);
  EXPECT_EQ(session_->cached_catalog(db_), *fresh);
}

TEST_P(IntrospectTest, ObjectLists) {
  ASSERT_TRUE(session_);
  auto listed = sync(objects(session_, db_));
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  const SchemaObjects& o = *listed;
  // Views sit in the same list as tables, which is why is_view is checked on entries found here.
  const auto table = [&](const std::string& name) -> const TableInfo* {
    for (const auto& t : o.tables)
      if (t.name == name) return &t;
    return nullptr;
  };
  ASSERT_EQ(o.triggers.size(), 1u);
  EXPECT_EQ(o.triggers[0].timing, "BEFORE");
  if (is_mysql()) {
    ASSERT_NE(table("v_orders"), nullptr);
    EXPECT_TRUE(table("v_orders")->is_view);
    EXPECT_EQ(table("orders")->engine, "InnoDB");
    EXPECT_EQ(table("customers")->comment, "people");
    ASSERT_EQ(o.events.size(), 1u);
    EXPECT_EQ(o.events[0].name, "nightly");
    ASSERT_EQ(o.routines.size(), 2u);
    // The fixture creates plus_one before hello, so this is not creation order; index 1 below is
    // plus_one, the function.
    EXPECT_EQ(o.routines[0].name, "hello");
    EXPECT_EQ(o.routines[1].kind, ObjectKind::Function);
    EXPECT_EQ(o.triggers[0].event, "INSERT");
  } else {
    // public leads although it sorts after a; the other two follow by name, not in the order the
    // fixture creates them.
    EXPECT_EQ(o.schemas, (std::vector<std::string>{"public", "a", "sales"}));
    ASSERT_NE(table("sales.totals"), nullptr);
    EXPECT_TRUE(table("sales.totals")->is_view);
    EXPECT_EQ(table("sales.totals")->engine, "materialized");
    // A materialized view has storage of its own, even here where sales.orders holds no rows; a
    // plain view has none and reports 0.
    EXPECT_GT(table("sales.totals")->data_bytes, 0u);
    EXPECT_EQ(table("plain_view")->data_bytes, 0u);
    EXPECT_EQ(table("events")->engine, "partitioned");
    EXPECT_EQ(table("customers")->engine, "heap");
    // One trigger firing on two events stays one entry with the events joined, hence the size of 1
    // above.
    EXPECT_EQ(o.triggers[0].event, "INSERT, UPDATE");
    EXPECT_EQ(o.triggers[0].table, "sales.orders");
    ASSERT_EQ(o.routines.size(), 1u);
    EXPECT_EQ(o.routines[0].name, "sales.touch");
    EXPECT_TRUE(o.events.empty());
  }
}

TEST_P(IntrospectTest, Indexes) {
  ASSERT_TRUE(session_);
  if (is_mysql()) {
    auto customers = sync(indexes(session_, db_, "customers"));
    ASSERT_TRUE(customers.ok()) << customers.error().text();
    // The primary key comes first, then email_prefix before uq, although the table declares uq
    // earlier.
    ASSERT_EQ(customers->size(), 3u);
    EXPECT_TRUE((*customers)[0].primary);
    EXPECT_EQ((*customers)[1].name, "email_prefix");
    // The prefix length stays in the column text, so an index on ten characters can't pass for one
    // on the whole column.
    EXPECT_EQ((*customers)[1].columns, std::vector<std::string>{"email(10)"});
    EXPECT_EQ((*customers)[2].columns, (std::vector<std::string>{"region", "code"}));
    EXPECT_TRUE((*customers)[2].unique);
    auto orders = sync(indexes(session_, db_, "orders"));
    ASSERT_TRUE(orders.ok()) << orders.error().text();
    // Searched by name because orders has other indexes too: its primary key and the one InnoDB
    // needs for the foreign key.
    const auto ignored = std::find_if(orders->begin(), orders->end(), [](auto& i) { return i.name == "ix_ignored"; });
    ASSERT_NE(ignored, orders->end());
    EXPECT_FALSE(ignored->visible);
    EXPECT_TRUE((*orders)[0].visible);
  } else {
    auto orders = sync(indexes(session_, db_, "sales.orders"));
    ASSERT_TRUE(orders.ok()) << orders.error().text();
    // Indexing the map with a missing name adds an empty IndexInfo, so a lost index fails its
    // comparison instead of crashing.
    std::map<std::string, IndexInfo> by_name;
    for (const auto& i : *orders) by_name[i.name] = i;
    EXPECT_TRUE((*orders)[0].primary);
    EXPECT_EQ(by_name["orders_lower_note"].columns, std::vector<std::string>{"lower(note)"});
    // This is the server's own rendering of WHERE total > 100: the integer is cast to match the
    // numeric column.
    EXPECT_EQ(by_name["orders_big"].detail, "(total > (100)::numeric)");
    // note is an INCLUDE column, stored in the index but not part of its key, so it is left out.
    EXPECT_EQ(by_name["orders_incl"].columns, (std::vector<std::string>{"region", "code"}));
    EXPECT_EQ(by_name["orders_incl"].index_type, "BTREE");
    // "a.b" in public and b in schema a are two tables.
    auto dotted = sync(indexes(session_, db_, table_ref(Driver::Postgres, "public", "a.b")));
    ASSERT_EQ(dotted->size(), 1u);
    EXPECT_EQ((*dotted)[0].name, "a.b_pkey");
    // A plain string is split at the dot into schema a and table b; the table_ref above keeps the
    // dot inside the name.
    auto split = sync(indexes(session_, db_, "a.b"));
    ASSERT_EQ(split->size(), 1u);
    EXPECT_EQ((*split)[0].name, "b_pkey");
  }
  // An unknown table is an empty list here and not an error, unlike a definition, which fails for
  // a missing object.
  auto none = sync(indexes(session_, db_, "no_such_table"));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_P(IntrospectTest, Definitions) {
  ASSERT_TRUE(session_);
  // A failed lookup is recorded and yields an empty string, so the searches below fail too without
  // reading a value that isn't there.
  const auto text = [&](ObjectKind kind, const std::string& name) {
    auto r = sync(ddl(session_, db_, kind, name));
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error().text());
    return r.ok() ? *r : std::string();
  };
  if (is_mysql()) {
    // rfind from position 0 can match only at the start, so a result of 0 means "starts with".
    EXPECT_EQ(text(ObjectKind::Table, "customers").rfind("CREATE TABLE `customers`", 0), 0u);
    EXPECT_NE(text(ObjectKind::View, "v_orders").find("VIEW `v_orders`"), std::string::npos);
    // Routines, triggers and events: the definition column, not sql_mode.
    EXPECT_NE(text(ObjectKind::Procedure, "hello").find("\nDELIMITER ;;\nCREATE "), std::string::npos);
    EXPECT_NE(text(ObjectKind::Function, "plus_one").find("RETURN x + 1"), std::string::npos);
    EXPECT_NE(text(ObjectKind::Trigger, "orders_touch").find("\nDELIMITER ;;\nCREATE "), std::string::npos);
    EXPECT_NE(text(ObjectKind::Event, "nightly").find("EVENT `nightly`"), std::string::npos);
    EXPECT_FALSE(sync(ddl(session_, db_, ObjectKind::Table, "missing")).ok());
  } else {
    const std::string orders = text(ObjectKind::Table, "sales.orders");
    // The serial column's sequence comes first and is owned by it after.
    EXPECT_EQ(orders.rfind("CREATE SEQUENCE IF NOT EXISTS sales.orders_id_seq AS integer START WITH 1 ", 0), 0u)
        << orders;
    // The default calls nextval on the sequence, so the table can't be created before it.
    EXPECT_NE(orders.find(";\nCREATE TABLE \"sales\".\"orders\" (\n  \"id\" INTEGER NOT NULL DEFAULT nextval("),
              std::string::npos)
        << orders;
    // OWNED BY names a column, so it has to wait until the table exists.
    EXPECT_TRUE(orders.ends_with(";\nALTER SEQUENCE sales.orders_id_seq OWNED BY \"sales\".\"orders\".\"id\""))
        << orders;
    EXPECT_NE(orders.find("\"twice\" NUMERIC GENERATED ALWAYS AS ((total * (2)::numeric)) STORED"), std::string::npos)
        << orders;
    // The fixture gives no ON UPDATE; the definition spells out the default, NO ACTION.
    EXPECT_NE(orders.find("CONSTRAINT \"orders_customer\" FOREIGN KEY (\"region\", \"code\") REFERENCES "
                          "\"public\".\"customers\" (\"region\", \"code\") ON DELETE CASCADE ON UPDATE NO ACTION"),
              std::string::npos);
    EXPECT_NE(text(ObjectKind::Table, "customers").find("COMMENT ON TABLE \"public\".\"customers\" IS 'people'"),
              std::string::npos);
    // Column v exists in public's "a.b" but not in a.b, which has w, so finding it proves the
    // right table was read.
    EXPECT_NE(
        sync(ddl(session_, db_, ObjectKind::Table, table_ref(Driver::Postgres, "public", "a.b")))->find("\"v\" TEXT"),
        std::string::npos);
    // Asked for as a View, a materialized one still gets its own form, without OR REPLACE, which
    // PostgreSQL lacks for it.
    EXPECT_EQ(text(ObjectKind::View, "sales.totals").rfind("CREATE MATERIALIZED VIEW \"sales\".\"totals\" AS\n", 0),
              0u);
    EXPECT_EQ(text(ObjectKind::View, "plain_view").rfind("CREATE OR REPLACE VIEW \"public\".\"plain_view\" AS\n", 0),
              0u);
    EXPECT_NE(text(ObjectKind::Function, "sales.touch").find("CREATE OR REPLACE FUNCTION sales.touch()"),
              std::string::npos);
    const std::string trigger = text(ObjectKind::Trigger, "sales.orders_touch");
    EXPECT_EQ(trigger.rfind("CREATE TRIGGER orders_touch BEFORE INSERT OR UPDATE", 0), 0u);
    EXPECT_EQ(trigger.back(), ';');
    // No object is called e, yet the error speaks of the engine and not of a missing name.
    auto event = sync(ddl(session_, db_, ObjectKind::Event, "e"));
    EXPECT_EQ(event.error().text(), "PostgreSQL has no events");
    auto missing = sync(ddl(session_, db_, ObjectKind::Table, "nope"));
    EXPECT_EQ(missing.error().text(), "Table nope not found in " + db_);
    EXPECT_EQ(sync(ddl(session_, db_, ObjectKind::View, "nope")).error().text(), "nope not found");
  }
}

// Runs every test above once per engine, with is_mysql() choosing the expectations.
INSTANTIATE_TEST_SUITE_P(Engines, IntrospectTest, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace catalog_server
