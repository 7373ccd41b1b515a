/*
 * Compares the Mermaid and DBML text of table models with exact expected strings. The fixture's
 * shop model is rendered whole and then by sets of table indexes, and a list of one-column models
 * covers how names and types are spelled. The checks are for equality, so a change of spacing,
 * table order or reference order in a renderer has to be made in the long constants too.
 */
#include <gtest/gtest.h>

#include "text_fixture.hpp"

namespace {

using tavix_core::erd::ErdModel;

// Quotes inside a type turn into underscores and commas into hyphens, so enum('ups','dhl') is
// written enum(_ups_-_dhl_). The left mark of an edge is |o where the referencing column may be
// null and || where it is not null or part of the key; a unique referencing column turns the right
// mark from o{ into o|.
constexpr const char* kMermaid = R"x(erDiagram
    users |o--o{ orders : "user_id"
    orders |o--o{ orders : "parent_id"
    orders ||--o{ order-items : "order_id"
    order-items ||--o{ shipments : "order_id, line"
    users |o--o| "say 'hi'" : "user 'id'"
    users {
        int id PK
        varchar(255) email UK
        varchar(80) display_name
    }
    orders {
        bigint id PK
        int user_id FK
        bigint parent_id FK
        decimal(10-2) total
    }
    order-items {
        bigint order_id PK, FK
        int line PK
        text note
    }
    shipments {
        int id PK
        bigint order_id FK
        int line FK
        enum(_ups_-_dhl_) carrier
    }
    "say 'hi'" {
        int user__id_ FK, UK
        int_unsigned na_ve
    }
)x";

// A name that is not a plain word is quoted with its inner quotes escaped, and naïve keeps the
// letter that Mermaid replaces. A unique referencing column gives a "-" reference instead of ">".
constexpr const char* kDbml = R"x(Table users {
  id int [pk, increment]
  email varchar(255) [unique, not null]
  "display name" varchar(80)
}

Table orders {
  id bigint [pk, increment]
  user_id int
  parent_id bigint
  total "decimal(10,2)" [not null]
}

Table "order-items" {
  order_id bigint [pk]
  line int [pk]
  note text
}

Table shipments {
  id int [pk]
  order_id bigint [not null]
  line int [not null]
  carrier "enum('ups','dhl')"
}

Table "say \"hi\"" {
  "user \"id\"" int [unique]
  "naïve" "int unsigned" [not null]
}

Ref fk_orders_user: orders.user_id > users.id [delete: set null, update: cascade]
Ref orders_parent: orders.parent_id > orders.id
Ref "items-order": "order-items".order_id > orders.id [delete: cascade]
Ref ship_item: shipments.(order_id, line) > "order-items".(order_id, line)
Ref "fk \"q\"": "say \"hi\""."user \"id\"" - users.id
)x";

TEST(ErdText, WholeModel) {
  const auto m = erd_fixture::shop();
  EXPECT_EQ(m.to_mermaid(), kMermaid);
  EXPECT_EQ(m.to_dbml(), kDbml);
}

TEST(ErdText, Subsets) {
  const auto m = erd_fixture::shop();
  // An empty set selects no tables, unlike a call without an argument, which selects them all.
  EXPECT_EQ(m.to_mermaid(std::set<std::size_t>{}), "erDiagram\n");
  EXPECT_EQ(m.to_dbml(std::set<std::size_t>{}), "");
  EXPECT_EQ(ErdModel{}.to_mermaid(), "erDiagram\n");
  EXPECT_EQ(ErdModel{}.to_dbml(), "");
  // orders alone keeps only its self reference; users with "say hi" keeps their one edge.
  EXPECT_EQ(m.to_dbml(std::set<std::size_t>{1}),
            "Table orders {\n  id bigint [pk, increment]\n  user_id int\n  parent_id bigint\n"
            "  total \"decimal(10,2)\" [not null]\n}\n\nRef orders_parent: orders.parent_id > orders.id\n");
  // Index 99 lies past the five tables and is passed over without an error.
  EXPECT_EQ(m.to_mermaid(std::set<std::size_t>{0, 4, 99}),
            "erDiagram\n    users |o--o| \"say 'hi'\" : \"user 'id'\"\n    users {\n        int id PK\n"
            "        varchar(255) email UK\n        varchar(80) display_name\n    }\n    \"say 'hi'\" {\n"
            "        int user__id_ FK, UK\n        int_unsigned na_ve\n    }\n");
}

TEST(ErdText, NameAndTypeForms) {
  struct Row {
    const char* table;
    const char* type;
    const char* mermaid_table;
    const char* mermaid_type;
    const char* dbml_table;
    const char* dbml_type;
  };
  // Each type character that Mermaid can't take becomes one underscore: in varchar(10) "x" the
  // space and both quotes give varchar(10)__x_.
  const Row rows[] = {
      {"order items", "char(3)", "\"order items\"", "char(3)", "\"order items\"", "char(3)"},
      {"", "", "\"\"", "", "\"\"", ""},
      {"t1", "double precision", "t1", "double_precision", "t1", "\"double precision\""},
      {"café", "varchar(10) \"x\"", "\"café\"", "varchar(10)__x_", "\"café\"", "\"varchar(10) 'x'\""},
      {"a.b", "numeric(5,0)", "\"a.b\"", "numeric(5-0)", "\"a.b\"", "\"numeric(5,0)\""},
      {"x\xff", "\xff", "\"x\xff\"", "_", "\"x\xff\"", "\xff"},
      // The DBML parser reads escapes inside quotes and refuses punctuation in a bare type.
      {"x\\", "a-b", "\"x\\\"", "a_b", "\"x\\\\\"", "\"a-b\""},
      {"a\nb", "int[]", "\"a\nb\"", "int__", "\"a\\nb\"", "int[]"},
      {"t", "enum('\\')", "t", "enum(___)", "t", "\"enum('\\\\')\""},
  };
  for (const auto& r : rows) {
    std::vector<tavix_core::erd::ErdTable> t(1);
    t[0].name = r.table;
    t[0].columns = {erd_fixture::column("c", r.type, true)};
    const auto m = ErdModel::build("s", std::move(t), {});
    EXPECT_EQ(m.to_mermaid(),
              std::string("erDiagram\n    ") + r.mermaid_table + " {\n        " + r.mermaid_type + " c\n    }\n")
        << r.table;
    // No reference follows, so the blank line after the table ends the text.
    EXPECT_EQ(m.to_dbml(), std::string("Table ") + r.dbml_table + " {\n  c " + r.dbml_type + "\n}\n\n") << r.table;
  }
}

}  // namespace
