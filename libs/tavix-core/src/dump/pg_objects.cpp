// The PostgreSQL objects a dump's tables and views need, found by walking
// pg_depend from them: the types of their columns (through arrays,
// composites and domains), the functions their defaults, checks, indexes,
// triggers and views call, the sequences their defaults use, and the
// extensions that own any of these.

#include "pg_objects.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "tavix/catalog/statements.hpp"
#include "tavix/dump/dump.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::dump::detail {
namespace {

// Leaves out the system schemas; PostgreSQL reserves the "pg_" prefix for its own. The alias is
// passed as a string literal because the pieces are joined by literal concatenation.
#define TAVIX_USER_SCHEMA(n) n ".nspname <> 'information_schema' AND " n ".nspname !~ '^pg_'"

// The kinds are tables, partitioned tables, views, materialized views and foreign tables.
// Sequences are relations too but are read by their own query.
constexpr std::string_view kRelations =
    "SELECT c.oid, n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND " TAVIX_USER_SCHEMA("n");

// Each dependency as node -> node: "r" relation, "t" type, "f" function,
// "c" collation, "x" extension. Defaults, constraints, rules, triggers and indexes count
// as their table's (a domain's constraint as the domain's), a composite
// type's relation as the type.
constexpr std::string_view kEdges =
    "SELECT CASE d.classid "
    "WHEN 'pg_class'::regclass THEN (SELECT CASE WHEN c.relkind IN ('i', 'I') THEN 'r' || i.indrelid "
    "WHEN c.relkind = 'c' THEN 't' || c.reltype ELSE 'r' || c.oid END FROM pg_class c LEFT JOIN pg_index i ON "
    "i.indexrelid = c.oid WHERE c.oid = d.objid) "
    "WHEN 'pg_type'::regclass THEN 't' || d.objid "
    "WHEN 'pg_proc'::regclass THEN 'f' || d.objid "
    "WHEN 'pg_attrdef'::regclass THEN (SELECT 'r' || a.adrelid FROM pg_attrdef a WHERE a.oid = d.objid) "
    "WHEN 'pg_constraint'::regclass THEN (SELECT CASE WHEN k.contypid <> 0 THEN 't' || k.contypid "
    "ELSE 'r' || k.conrelid END FROM pg_constraint k WHERE k.oid = d.objid) "
    "WHEN 'pg_rewrite'::regclass THEN (SELECT 'r' || w.ev_class FROM pg_rewrite w WHERE w.oid = d.objid) "
    "WHEN 'pg_trigger'::regclass THEN (SELECT 'r' || g.tgrelid FROM pg_trigger g WHERE g.oid = d.objid) END, "
    "CASE d.refclassid WHEN 'pg_class'::regclass THEN 'r' WHEN 'pg_type'::regclass THEN 't' "
    "WHEN 'pg_proc'::regclass THEN 'f' WHEN 'pg_collation'::regclass THEN 'c' ELSE 'x' END || d.refobjid, d.deptype "
    "FROM pg_depend d WHERE d.classid IN ('pg_class'::regclass, 'pg_type'::regclass, 'pg_proc'::regclass, "
    "'pg_attrdef'::regclass, 'pg_constraint'::regclass, 'pg_rewrite'::regclass, 'pg_trigger'::regclass) "
    "AND d.refclassid IN ('pg_class'::regclass, 'pg_type'::regclass, 'pg_proc'::regclass, "
    "'pg_collation'::regclass, 'pg_extension'::regclass) AND d.deptype IN ('n', 'a', 'i', 'e')";

// Enums, standalone composites, ranges and domains with their CREATE text.
constexpr std::string_view kTypes =
    "SELECT t.oid, n.nspname, CASE t.typtype "
    "WHEN 'e' THEN format('CREATE TYPE %I.%I AS ENUM (%s)', n.nspname, t.typname, (SELECT "
    "string_agg(quote_literal(e.enumlabel), ', ' ORDER BY e.enumsortorder) FROM pg_enum e WHERE e.enumtypid = "
    "t.oid)) "
    "WHEN 'c' THEN format('CREATE TYPE %I.%I AS (%s)', n.nspname, t.typname, (SELECT string_agg(format('%I %s%s', "
    "a.attname, format_type(a.atttypid, a.atttypmod), CASE WHEN a.attcollation <> 0 AND a.attcollation <> "
    "at.typcollation THEN ' COLLATE ' || a.attcollation::regcollation::text ELSE '' END), ', ' ORDER BY a.attnum) "
    "FROM pg_attribute a JOIN pg_type at ON at.oid = a.atttypid WHERE a.attrelid = t.typrelid AND a.attnum > 0 AND "
    "NOT a.attisdropped)) "
    "WHEN 'r' THEN (SELECT format('CREATE TYPE %I.%I AS RANGE (SUBTYPE = %s%s%s%s%s, MULTIRANGE_TYPE_NAME = %s)', "
    "n.nspname, t.typname, format_type(r.rngsubtype, NULL), CASE WHEN r.rngcollation <> 0 AND r.rngcollation <> "
    "st.typcollation THEN ', COLLATION = ' || r.rngcollation::regcollation::text ELSE '' END, CASE WHEN NOT "
    "o.opcdefault THEN format(', SUBTYPE_OPCLASS = %I.%I', opn.nspname, o.opcname) ELSE '' END, CASE WHEN "
    "r.rngcanonical <> 0 THEN ', CANONICAL = ' || r.rngcanonical::regproc::text ELSE '' END, CASE WHEN "
    "r.rngsubdiff <> 0 THEN ', SUBTYPE_DIFF = ' || r.rngsubdiff::regproc::text ELSE '' END, "
    "r.rngmultitypid::regtype::text) FROM pg_range r JOIN pg_type st ON st.oid = r.rngsubtype JOIN pg_opclass o ON "
    "o.oid = r.rngsubopc JOIN pg_namespace opn ON opn.oid = o.opcnamespace WHERE r.rngtypid = t.oid) "
    "ELSE format('CREATE DOMAIN %I.%I AS %s%s%s%s%s', n.nspname, t.typname, format_type(t.typbasetype, "
    "t.typtypmod), CASE WHEN t.typcollation <> 0 AND t.typcollation <> bt.typcollation THEN ' COLLATE ' || "
    "t.typcollation::regcollation::text ELSE '' END, CASE WHEN t.typdefaultbin IS NOT NULL THEN ' DEFAULT ' || "
    "pg_get_expr(t.typdefaultbin, 0) ELSE '' END, CASE WHEN t.typnotnull THEN ' NOT NULL' ELSE '' END, "
    "COALESCE((SELECT string_agg(format(' CONSTRAINT %I %s', k.conname, pg_get_constraintdef(k.oid)), '' ORDER BY "
    "k.conname) FROM pg_constraint k WHERE k.contypid = t.oid AND k.contype = 'c' AND k.convalidated), '')) || "
    // CREATE DOMAIN takes no NOT VALID constraint.
    "COALESCE((SELECT string_agg(format(E';\\nALTER DOMAIN %I.%I ADD CONSTRAINT %I %s', n.nspname, t.typname, "
    "k.conname, pg_get_constraintdef(k.oid)), '' ORDER BY k.conname) FROM pg_constraint k WHERE k.contypid = t.oid "
    "AND k.contype = 'c' AND NOT k.convalidated), '') END || COALESCE(format(E';\\nCOMMENT ON %s %I.%I IS ', CASE "
    "WHEN t.typtype = 'd' THEN 'DOMAIN' ELSE 'TYPE' END, n.nspname, t.typname) || quote_literal(obj_description(t.oid, "
    "'pg_type')), '') "
    "FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace LEFT JOIN pg_type bt ON bt.oid = t.typbasetype "
    "LEFT JOIN pg_class tc ON tc.oid = t.typrelid "
    "WHERE (t.typtype IN ('e', 'r', 'd') OR (t.typtype = 'c' AND tc.relkind = 'c')) AND " TAVIX_USER_SCHEMA("n");

// User collations with their CREATE text.
constexpr std::string_view kCollations =
    "SELECT c.oid, n.nspname, format('CREATE COLLATION IF NOT EXISTS %I.%I (%s)', n.nspname, c.collname, CASE WHEN "
    "c.collprovider = 'i' THEN format('provider = icu, locale = %L', COALESCE(to_jsonb(c) ->> 'colllocale', "
    "to_jsonb(c) ->> 'colliculocale', c.collcollate)) ELSE format('provider = libc, lc_collate = %L, lc_ctype = %L', "
    "c.collcollate, c.collctype) END || CASE WHEN NOT c.collisdeterministic THEN ', deterministic = false' ELSE '' "
    "END) || COALESCE(format(E';\\nCOMMENT ON COLLATION %I.%I IS ', n.nspname, c.collname) || "
    "quote_literal(obj_description(c.oid, 'pg_collation')), '') FROM pg_collation c JOIN pg_namespace n ON n.oid = "
    "c.collnamespace WHERE " TAVIX_USER_SCHEMA("n") " ORDER BY n.nspname, c.collname";

// Every sequence with its options and the column that owns it ("a" owned
// by, "i" identity).
constexpr std::string_view kSequences =
    "SELECT c.oid, n.nspname, c.relname, format_type(s.seqtypid, NULL), s.seqstart, s.seqincrement, s.seqmin, "
    "s.seqmax, s.seqcache, s.seqcycle, d.deptype, tn.nspname, t.relname, a.attname, obj_description(c.oid, "
    "'pg_class') FROM pg_sequence s "
    "JOIN pg_class c ON c.oid = s.seqrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_depend d ON d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.refclassid = "
    "'pg_class'::regclass AND d.deptype IN ('a', 'i') LEFT JOIN pg_class t ON t.oid = d.refobjid "
    "LEFT JOIN pg_namespace tn ON tn.oid = t.relnamespace "
    "LEFT JOIN pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid";

// The privilege is tested before the value is asked for, so that a sequence the account may not
// read does not fail the query for all the others. The value is NULL for a sequence not used yet.
constexpr std::string_view kSequenceValues =
    "SELECT c.oid, s.seqstart, has_sequence_privilege(c.oid, 'SELECT'), CASE WHEN has_sequence_privilege(c.oid, "
    "'SELECT') THEN pg_sequence_last_value(c.oid) END FROM pg_sequence s JOIN pg_class c ON c.oid = s.seqrelid";

// plpgsql is left out because PostgreSQL installs it in a new database by default.
constexpr std::string_view kExtensions =
    "SELECT e.oid, e.extname, n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
    "WHERE e.extname <> 'plpgsql' ORDER BY e.extname";

// A schema that belongs to an extension (deptype 'e') is left out, as CREATE EXTENSION makes it.
// The query runs only for a whole dump, where it also brings in schemas that hold nothing.
constexpr std::string_view kSchemas =
    "SELECT n.nspname FROM pg_namespace n WHERE " TAVIX_USER_SCHEMA("n") " AND n.nspname <> 'public' AND NOT EXISTS "
    "(SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_namespace'::regclass AND d.objid = n.oid AND d.deptype = 'e') "
    "ORDER BY n.nspname";

constexpr std::string_view kSchemaComments =
    "SELECT n.nspname, obj_description(n.oid, 'pg_namespace') FROM pg_namespace n WHERE obj_description(n.oid, "
    "'pg_namespace') IS NOT NULL";

#undef TAVIX_USER_SCHEMA

// Guards the numbers that go into SQL without quotes. An optional minus and at least one digit are
// required, so "" and "-" fail. Nothing is converted, so a minimum such as -9223372036854775808
// cannot overflow.
bool is_integer(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return chars::is_digit(c); });
}

std::string ident(std::string_view s) { return sql::quote_ident_for(Driver::Postgres, s); }
std::string literal(std::string_view s) { return sql::quote_value_for(Driver::Postgres, s); }

// A statement that creates a type unless one of the name exists.
std::string unless_exists(const std::string& create) {
  // The tag must not occur in the statement, or the quoted DO body would end there. A text that
  // holds "$tavix$" gets "$tavix1$", then "$tavix2$" and so on until one is absent.
  std::string tag = "$tavix$";
  for (int n = 1; create.find(tag) != std::string::npos; ++n) tag = ::fmt::format("$tavix{}$", n);
  return ::fmt::format("DO {0} BEGIN\n{1};\nEXCEPTION WHEN duplicate_object THEN NULL;\nEND {0};\n", tag, create);
}

// A sequence as read from the catalog. An empty create means that its numbers did not pass
// is_integer, and no CREATE SEQUENCE is written for it. The owner key has the same form as the
// relation keys, so it can be looked up among the dumped tables.
struct Sequence {
  std::string schema, name, create;
  char owner_kind = 0;  // 'a' owned by, 'i' identity, 0 none
  std::string owner_key, owner_column;
};

}  // namespace

// Loads the catalog's relations, dependencies, types and sequences, walks the dependencies from
// the requested relations, and turns what it met into SQL. The walk has to come before the
// function query, which asks only for the functions met. With whole set, sequences, extensions,
// collations and schemas are taken without being reached, but types and functions still come from
// the walk alone.
asio::awaitable<Result<PgPlan>> pg_plan(std::shared_ptr<Session> session, std::string database,
                                        std::vector<std::string> relations, bool whole) {
  constexpr Driver d = Driver::Postgres;
  auto query = [&](std::string_view sql) { return session->query_text(database, std::string(sql)); };

  auto rels = co_await query(kRelations);
  if (!rels) co_return rels.error();
  // An oid is unique only within its own catalog, so a node carries a letter in front: relation
  // 16400 is "r16400" and cannot be confused with type "t16400".
  std::unordered_map<std::string, std::string> oid_of;  // relation key -> node
  std::unordered_map<std::string, std::string> key_of;  // node -> relation key
  for (std::size_t r = 0; r < rels->rows.size(); ++r) {
    const std::string key = sql::object_key(d, rels->s(r, 1), rels->s(r, 2));
    oid_of[key] = "r" + rels->s(r, 0);
    key_of["r" + rels->s(r, 0)] = key;
  }
  std::set<std::string> schemas;
  std::unordered_set<std::string> roots;
  // A key the server does not list gives no root to walk from, yet the schema in its name is still
  // created.
  for (const auto& key : relations) {
    if (auto it = oid_of.find(key); it != oid_of.end()) roots.insert(it->second);
    if (auto name = sql::split_object(d, key); name.schema) schemas.insert(*name.schema);
  }

  auto edge_rows = co_await query(kEdges);
  if (!edge_rows) co_return edge_rows.error();
  std::unordered_map<std::string, std::vector<std::string>> refs;
  std::unordered_map<std::string, std::string> extension_of;  // member node -> "x" node
  for (std::size_t r = 0; r < edge_rows->rows.size(); ++r) {
    const std::string from = edge_rows->s(r, 0), to = edge_rows->s(r, 1), kind = edge_rows->s(r, 2);
    // Mapping constraints, rules and defaults to their table makes many rows point at themselves:
    // a check on a column of table 16400 becomes "r16400" to "r16400". Such rows say nothing about
    // order and are dropped, as are those with no source node.
    if (from.empty() || from == to) continue;
    // Membership in an extension is kept apart from the ordinary references, because a member is
    // replaced by its extension and its own references are not followed.
    if (kind == "e")
      extension_of[from] = to;
    else
      refs[from].push_back(to);
  }

  auto type_rows = co_await query(kTypes);
  if (!type_rows) co_return type_rows.error();
  std::unordered_map<std::string, std::pair<std::string, std::string>> types;  // node -> schema, CREATE
  for (std::size_t r = 0; r < type_rows->rows.size(); ++r)
    types["t" + type_rows->s(r, 0)] = {type_rows->s(r, 1), type_rows->s(r, 2)};

  auto seq_rows = co_await query(kSequences);
  if (!seq_rows) co_return seq_rows.error();
  std::map<std::string, Sequence> sequences;  // node -> sequence, in oid text order
  for (std::size_t r = 0; r < seq_rows->rows.size(); ++r) {
    const auto& row = seq_rows->rows[r];
    Sequence s;
    s.schema = seq_rows->s(r, 1);
    s.name = seq_rows->s(r, 2);
    bool numbers = true;
    // Columns 4 to 8 are start, increment, minimum, maximum and cache, which go into the statement
    // unquoted. If one is not an integer, create stays empty and the later loop writes no
    // statement for the sequence.
    for (std::size_t c = 4; c <= 8; ++c) numbers = numbers && is_integer(seq_rows->s(r, c));
    if (numbers)
      s.create = ::fmt::format(
          "CREATE SEQUENCE IF NOT EXISTS {}.{} AS {} INCREMENT BY {} MINVALUE {} MAXVALUE {} START WITH {} CACHE "
          "{}{};\n",
          ident(s.schema), ident(s.name), seq_rows->s(r, 3), seq_rows->s(r, 5), seq_rows->s(r, 6), seq_rows->s(r, 7),
          seq_rows->s(r, 4), seq_rows->s(r, 8), seq_rows->s(r, 9) == "t" ? " CYCLE" : "");
    if (numbers && row.size() > 14 && row[14])
      s.create +=
          ::fmt::format("COMMENT ON SEQUENCE {}.{} IS {};\n", ident(s.schema), ident(s.name), literal(*row[14]));
    // An owner counts only when both the kind of dependency and the column are known, since ALTER
    // SEQUENCE ... OWNED BY needs a column. Otherwise owner_kind stays 0 and the sequence is
    // treated as standing alone.
    if (row.size() > 13 && row[10] && row[13]) {
      s.owner_kind = (*row[10])[0];
      s.owner_key = sql::object_key(d, seq_rows->s(r, 11), seq_rows->s(r, 12));
      s.owner_column = seq_rows->s(r, 13);
    }
    // Sequences live in pg_class, so they take the "r" prefix that the dependency rows use for
    // them.
    sequences["r" + seq_rows->s(r, 0)] = std::move(s);
  }

  // Walk from the dumped relations through types and functions; other
  // relations are reached but not entered.
  std::set<std::string> used_extensions, used_sequences, used_collations;
  std::vector<std::string> order;  // types and functions in the order met
  // The roots count as seen from the start.
  std::unordered_set<std::string> seen(roots.begin(), roots.end());
  std::deque<std::string> queue(roots.begin(), roots.end());
  // The roots come from an unordered set; sorting them keeps the order of the walk, and so of the
  // output, from depending on hashing.
  std::sort(queue.begin(), queue.end());
  while (!queue.empty()) {
    const std::string node = queue.front();
    queue.pop_front();
    for (const auto& ref : refs[node]) {
      // This test comes before the others: whatever kind of object an extension owns, the dump
      // needs only CREATE EXTENSION for it. A column whose type belongs to an extension thus adds
      // the extension and no CREATE TYPE.
      if (auto ext = extension_of.find(ref); ext != extension_of.end()) {
        used_extensions.insert(ext->second);
        continue;
      }
      // A view that reads another table does not pull that table into the dump. Only sequences are
      // noted here, for defaults that call nextval.
      if (ref[0] == 'r') {
        if (sequences.count(ref)) used_sequences.insert(ref);
        continue;
      }
      if (ref[0] == 'x') {
        used_extensions.insert(ref);
        continue;
      }
      if (ref[0] == 'c') {
        used_collations.insert(ref);
        continue;
      }
      // Insertion fails for a node already met, which ends cycles, such as a function and a type
      // that refer to each other, and keeps each node in the order once.
      if (!seen.insert(ref).second) continue;
      order.push_back(ref);
      queue.push_back(ref);
    }
  }

  std::string function_list;
  // Strips the letter from the function nodes and joins the rest for the IN list: "t16401",
  // "f16410", "f16420" give "16410, 16420".
  for (const auto& node : order)
    if (node[0] == 'f' && is_integer(node.substr(1)))
      function_list += (function_list.empty() ? "" : ", ") + node.substr(1);
  std::unordered_map<std::string, std::pair<std::string, std::string>> functions;  // node -> schema, CREATE
  // An empty list would make "IN ()", which PostgreSQL rejects as a syntax error.
  if (!function_list.empty()) {
    auto fn_rows = co_await query(
        ::fmt::format("SELECT p.oid, n.nspname, {} FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                      "WHERE p.prokind IN ('f', 'p', 'a') AND n.nspname <> 'information_schema' AND n.nspname !~ "
                      "'^pg_' AND p.oid IN ({})",
                      catalog::postgres_routine_def(), function_list));
    if (!fn_rows) co_return fn_rows.error();
    for (std::size_t r = 0; r < fn_rows->rows.size(); ++r)
      functions["f" + fn_rows->s(r, 0)] = {fn_rows->s(r, 1), fn_rows->s(r, 2)};
  }

  // Types and functions, each after what it names (arrays, multiranges and
  // row types are passed through).
  auto emitted = [&](const std::string& node) { return types.count(node) || functions.count(node); };
  std::vector<std::string> names;
  std::vector<Edge> edges;
  for (const auto& node : order) {
    // Nodes without a CREATE text, such as array types and functions of the system schemas, are
    // not written themselves; the search below still looks through the types among them.
    if (!emitted(node)) continue;
    names.push_back(node);
    // Starting with the node itself prevents an edge from a node to itself when its references
    // lead back to it.
    std::unordered_set<std::string> through{node};
    // A copy, because the search empties it while refs is still needed for other nodes.
    std::vector<std::string> stack = refs[node];
    while (!stack.empty()) {
      const std::string ref = stack.back();
      stack.pop_back();
      if (!through.insert(ref).second || extension_of.count(ref)) continue;
      // The search stops at the first object that has a CREATE text and goes on only through types
      // that have none. If function f10 takes t21, an array of enum t20, then t21 is passed
      // through and the edge is f10 to t20, which puts the enum before the function.
      if (emitted(ref)) {
        edges.push_back({node, ref});
      } else if (ref[0] == 't') {
        for (const auto& next : refs[ref]) stack.push_back(next);
      }
    }
  }

  PgPlan plan;
  std::string objects;
  for (const auto& node : parents_first(names, edges)) {
    // CREATE TYPE and CREATE DOMAIN have no IF NOT EXISTS, hence the DO block. When the type
    // exists, the handler also skips the statements after the CREATE, so an existing type gets no
    // added constraint or comment.
    if (auto t = types.find(node); t != types.end()) {
      schemas.insert(t->second.first);
      objects += unless_exists(t->second.second);
    } else {
      // The entry is sure to exist: names holds only nodes found in types or functions, and types
      // was tried just before.
      const auto& [schema, create] = functions[node];
      schemas.insert(schema);
      objects += create_text(create);
    }
  }

  std::string sequence_text;
  for (const auto& [node, s] : sequences) {
    if (extension_of.count(node)) continue;
    // True only when the owning table is itself dumped. The count on oid_of comes first so that
    // the subscript after it does not add an empty entry.
    const bool owned_by_root = s.owner_kind && oid_of.count(s.owner_key) && roots.count(oid_of[s.owner_key]);
    const std::string qname = ident(s.schema) + "." + ident(s.name);
    // The target is looked up at restore time because the table creates the sequence then and may
    // name it differently. pg_get_serial_sequence parses its first argument as an identifier but
    // takes the column name as plain text, so the table is quoted as a name and then as a literal,
    // the column only as a literal.
    if (s.owner_kind == 'i') {
      // Created by its table; only its value is carried over.
      if (owned_by_root)
        plan.sequences.push_back(
            {node.substr(1), ::fmt::format("pg_get_serial_sequence({}, {})", literal(sql::quote_key(d, s.owner_key)),
                                           literal(s.owner_column))});
      // An identity sequence whose table is not dumped ends here as well, even in a whole dump, as
      // it cannot exist without its column.
      continue;
    }
    // A sequence that a dumped default uses is written even when its owner is another table; it is
    // then created without an owner.
    if (!(whole || used_sequences.count(node) || owned_by_root) || s.create.empty()) continue;
    schemas.insert(s.schema);
    sequence_text += s.create;
    plan.sequences.push_back({node.substr(1), literal(qname)});
    // Dropping a table also drops the sequences it owns, so ownership is released before the DROP
    // and set again once the table exists. Both texts are appended to, since one table can own
    // several sequences, for example two serial columns.
    if (s.owner_kind == 'a' && owned_by_root) {
      plan.release[s.owner_key] += ::fmt::format("ALTER SEQUENCE IF EXISTS {} OWNED BY NONE;\n", qname);
      plan.owned_by += ::fmt::format("ALTER SEQUENCE {} OWNED BY {}.{};\n", qname, sql::quote_key(d, s.owner_key),
                                     ident(s.owner_column));
    }
  }

  auto ext_rows = co_await query(kExtensions);
  if (!ext_rows) co_return ext_rows.error();
  std::string extensions;
  for (std::size_t r = 0; r < ext_rows->rows.size(); ++r) {
    if (!whole && !used_extensions.count("x" + ext_rows->s(r, 0))) continue;
    // WITH SCHEMA needs a schema that exists, so the extension's schema joins the set written
    // ahead of it.
    schemas.insert(ext_rows->s(r, 2));
    extensions += ::fmt::format("CREATE EXTENSION IF NOT EXISTS {} WITH SCHEMA {};\n", ident(ext_rows->s(r, 1)),
                                ident(ext_rows->s(r, 2)));
  }

  if (whole) {
    auto schema_rows = co_await query(kSchemas);
    if (!schema_rows) co_return schema_rows.error();
    for (std::size_t r = 0; r < schema_rows->rows.size(); ++r) schemas.insert(schema_rows->s(r, 0));
  }
  // Collations first: columns, domains and ranges name them.
  auto coll_rows = co_await query(kCollations);
  if (!coll_rows) co_return coll_rows.error();
  std::string collations;
  for (std::size_t r = 0; r < coll_rows->rows.size(); ++r) {
    const std::string node = "c" + coll_rows->s(r, 0);
    // With whole set, a collation no column uses is written too, but one that an extension owns is
    // left to CREATE EXTENSION.
    if (extension_of.count(node) || !(whole || used_collations.count(node))) continue;
    schemas.insert(coll_rows->s(r, 1));
    collations += coll_rows->s(r, 2) + ";\n";
  }

  // A new PostgreSQL database already has public. It is erased here, after the last insertion into
  // the set, because any of the steps above may have added it.
  schemas.erase("public");
  auto schema_comments = co_await query(kSchemaComments);
  if (!schema_comments) co_return schema_comments.error();
  std::unordered_map<std::string, std::string> schema_comment;
  for (std::size_t r = 0; r < schema_comments->rows.size(); ++r)
    schema_comment[schema_comments->s(r, 0)] = schema_comments->s(r, 1);
  for (const auto& s : schemas) {
    plan.prelude += ::fmt::format("CREATE SCHEMA IF NOT EXISTS {};\n", ident(s));
    if (auto it = schema_comment.find(s); it != schema_comment.end())
      plan.prelude += ::fmt::format("COMMENT ON SCHEMA {} IS {};\n", ident(s), literal(it->second));
  }
  // The order matters: the names in these statements are qualified, so schemas come first;
  // extensions may supply types and functions that the objects use; and domains and ranges can
  // name collations.
  plan.prelude += extensions + collations + objects + sequence_text;
  co_return plan;
}

// Reads the sequence values at the time of the call, not those of when the plan was made, and
// matches them to the plan by oid. The targets are already SQL expressions and are inserted as
// they stand.
asio::awaitable<Result<std::string>> pg_sequence_values(std::shared_ptr<Session> session, std::string database,
                                                        std::vector<PgSequence> sequences) {
  if (sequences.empty()) co_return std::string();
  auto rows = co_await session->query_text(database, std::string(kSequenceValues));
  if (!rows) co_return rows.error();
  std::unordered_map<std::string, std::size_t> row_of;
  for (std::size_t r = 0; r < rows->rows.size(); ++r) row_of[rows->s(r, 0)] = r;
  std::string out;
  for (const auto& s : sequences) {
    auto it = row_of.find(s.oid);
    // A sequence that has been dropped since the plan, or that the account may not read, gets no
    // setval and keeps the position its creation gave it.
    if (it == row_of.end() || rows->s(it->second, 2) != "t") continue;
    const std::size_t r = it->second;
    const std::string last = rows->s(r, 3), start = rows->s(r, 1);
    // The third argument says whether the value has been handed out. With a last value of 41 and
    // an increment of 1, true makes the next call return 42; for an unused sequence that starts at
    // 1, false makes it return 1 and not 2.
    if (is_integer(last))
      out += ::fmt::format("SELECT setval({}, {}, true);\n", s.target, last);
    else if (is_integer(start))
      out += ::fmt::format("SELECT setval({}, {}, false);\n", s.target, start);
  }
  co_return out;
}

}  // namespace tavix_core::dump::detail
