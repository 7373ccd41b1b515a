// Scopes, dump options and their JSON forms; labels and folder-name slugs.
#include <gtest/gtest.h>

#include "tavix/backup/job.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"

namespace types = tavix_core::backup::types;
namespace job = tavix_core::backup::job;
namespace json = tavix_core::json;
using types::Scope;

namespace {

// Feeds JSON text through the parser and then the reader. Broken JSON and a wrong shape both come
// back as a failed Result, so the tests handle them alike.
tavix_core::Result<Scope> scope_of(std::string_view text) {
  auto v = json::parse(text);
  // The two Results hold different value types, so only the error is carried over, moved out of a
  // local that is about to go.
  if (!v.ok()) return std::move(v).error();
  return Scope::from_json(*v);
}

// The same two steps for dump options: a parse error is passed on, and from_json sees only valid
// JSON.
tavix_core::Result<types::DumpOptions> options_of(std::string_view text) {
  auto v = json::parse(text);
  if (!v.ok()) return std::move(v).error();
  return types::DumpOptions::from_json(*v);
}

}  // namespace

TEST(BackupScopeJson, ReadsEachMemberWithKindAnywhere) {
  struct Case {
    const char* name;
    const char* text;
    Scope expected;
  };
  // The reader can't rely on key order: in the second case the schemas arrive before the kind that
  // says what they belong to.
  const Case cases[] = {
      {"instance", R"({"kind":"instance"})", Scope::instance()},
      {"kind after the fields", R"({"schemas":["a"],"kind":"schemas"})", Scope::of_schemas({"a"})},
      {"tables", R"({"kind":"tables","schema":"shop","tables":["orders","items"]})",
       Scope::of_tables("shop", {"orders", "items"})},
      {"unknown keys ignored", R"({"kind":"instance","comment":"x"})", Scope::instance()},
  };
  for (const Case& c : cases) {
    auto got = scope_of(c.text);
    // Stops the test before *got is read, since a failed Result holds no scope to compare.
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_EQ(*got, c.expected) << c.name;
  }
}

TEST(BackupScopeJson, RefusesBrokenShapesNamingTheField) {
  struct Case {
    const char* name;
    const char* text;
    const char* error_start;
  };
  // A key that is absent differs from one that is empty: with "tables":[] the complaint is about
  // the missing schema. A repeated kind is refused even though unknown keys are let through.
  const Case cases[] = {
      {"no kind", R"({"schemas":["a"]})", "missing field `kind`"},
      {"tables member without tables", R"({"kind":"tables","schema":"shop"})", "missing field `tables`"},
      {"schemas member without schemas", R"({"kind":"schemas"})", "missing field `schemas`"},
      {"tables member without schema", R"({"kind":"tables","tables":[]})", "missing field `schema`"},
      {"kind given twice", R"({"kind":"instance","kind":"schemas"})", "duplicate field `kind`"},
      {"unknown kind", R"({"kind":"server"})", "field `kind` must be one of"},
      {"schemas as a string", R"({"kind":"schemas","schemas":"a"})", "field `schemas` must be a list of strings"},
      {"not an object", R"("instance")", "expected internally tagged enum Scope"},
  };
  for (const Case& c : cases) {
    auto got = scope_of(c.text);
    ASSERT_FALSE(got.ok()) << c.name;
    // rfind with position 0 can match only at the start, so a result of 0 means "starts with". The
    // rest of the message, such as the list of allowed values, is left open.
    EXPECT_EQ(got.error().text().rfind(c.error_start, 0), 0u) << c.name << ": " << got.error().text();
  }
}

TEST(BackupScopeJson, WritesKindFirstAndReadsBack) {
  const Scope scopes[] = {Scope::instance(), Scope::of_schemas({"a", "b"}), Scope::of_tables("s", {"t"})};
  // The exact text pins the key order for the member with the most fields; the loop below checks
  // all three only by reading them back.
  EXPECT_EQ(json::to_compact(scopes[2].to_json()), R"({"kind":"tables","schema":"s","tables":["t"]})");
  for (const Scope& s : scopes) {
    auto back = scope_of(json::to_compact(s.to_json()));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, s);
  }
}

TEST(BackupScope, LabelAndSlug) {
  struct Case {
    const char* name;
    Scope scope;
    const char* label;
    const char* slug;
  };
  // One database or table is named outright, while none or several are counted in the label and
  // get a fixed slug. The label keeps the name as it is, but the slug is made fit for a folder:
  // "my db" becomes my_db and ".hidden_" becomes hidden.
  const Case cases[] = {
      {"instance", Scope::instance(), "Full instance", "instance"},
      {"no databases", Scope::of_schemas({}), "0 databases", "schemas"},
      {"one database with a blank", Scope::of_schemas({"my db"}), "my db", "my_db"},
      {"three databases", Scope::of_schemas({"a", "b", "c"}), "3 databases", "schemas"},
      {"one table", Scope::of_tables("shop", {"orders"}), "shop.orders", "shop.orders"},
      {"two tables", Scope::of_tables("shop", {"orders", "items"}), "shop (2 tables)", "shop-tables"},
      {"no tables", Scope::of_tables("shop", {}), "shop (0 tables)", "shop-tables"},
      {"trimmed dots and underscores", Scope::of_schemas({".hidden_"}), ".hidden_", "hidden"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.scope.label(), c.label) << c.name;
    EXPECT_EQ(c.scope.slug(), c.slug) << c.name;
  }
}

TEST(BackupSlug, ReplacesTrimsAndCuts) {
  // Each character outside the kept set becomes one underscore, whatever its length in bytes: the
  // three bytes of the euro sign in "a€b" give a_b. Dots and underscores are trimmed from the
  // ends, hyphens are not, and the result holds at most 60 characters. If nothing remains, the
  // slug is "dump". The euro literal is split because a hex escape would swallow the following b.
  const std::pair<std::string, std::string> cases[] = {
      {"My DB / prod", "My_DB___prod"},
      {"...", "dump"},
      {"", "dump"},
      {"\xC3\xA9-x", "-x"},  // the é is one character, one "_", then trimmed
      {"\xC3\xA9\xC3\xA8", "dump"},
      {"a\xE2\x82\xAC"
       "b",
       "a_b"},
      {std::string(100, 'x'), std::string(60, 'x')},
      {"3f2b8c1e-9a4d-4f6b-8e2a-1c5d7e9f0a1b", "3f2b8c1e-9a4d-4f6b-8e2a-1c5d7e9f0a1b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(types::slug(in), out) << in;
}

TEST(BackupDumpOptionsJson, MissingKeysTakeDefaults) {
  auto empty = options_of("{}");
  ASSERT_TRUE(empty.ok());
  // Compares with a default-constructed value, so the reader and the struct can't drift apart; the
  // checks after it pin the defaults themselves.
  EXPECT_EQ(*empty, types::DumpOptions{});
  const types::DumpOptions& d = *empty;
  EXPECT_EQ(d.threads, 0u);
  EXPECT_EQ(d.bytes_per_chunk, "64M");
  EXPECT_EQ(d.compression, types::Compression::Zstd);
  EXPECT_FALSE(d.level);
  EXPECT_TRUE(d.consistent && d.checksum && d.users && d.routines && d.events && d.triggers);
  EXPECT_FALSE(d.skip_consistency_checks || d.full_verify);
  EXPECT_EQ(d.content, types::Content::All);
  EXPECT_EQ(d.max_rate, "");

  // A null level counts as a missing one, and the unknown key leaves no trace: the result equals
  // the defaults with only threads changed.
  auto some = options_of(R"({"level":null,"threads":8,"comment":"dropped"})");
  ASSERT_TRUE(some.ok());
  types::DumpOptions expected;
  expected.threads = 8;
  EXPECT_EQ(*some, expected);

  // The level may be negative, unlike threads, and the reader doesn't weigh it against the
  // compression: -3 is accepted together with gzip.
  auto negative = options_of(R"({"level":-3,"compression":"gzip","content":"dataonly"})");
  ASSERT_TRUE(negative.ok());
  EXPECT_EQ(negative->level, -3);
  EXPECT_EQ(negative->compression, types::Compression::Gzip);
  EXPECT_EQ(negative->content, types::Content::DataOnly);
}

TEST(BackupDumpOptionsJson, RefusesWrongTypesAndDuplicates) {
  struct Case {
    const char* name;
    const char* text;
    const char* error_start;
  };
  // Values are never converted: "8" is not 8, 1 is not true, and 1.5 is not rounded. 4294967296 is
  // 2 to the power of 32, one more than an unsigned 32-bit number can hold. Enum texts are
  // case-sensitive, so "All" fails, and a repeated key is an error rather than the last one
  // winning.
  const Case cases[] = {
      {"unknown compression", R"({"compression":"lz4"})", "field `compression` must be one of"},
      {"unknown content", R"({"content":"All"})", "field `content` must be one of"},
      {"threads as text", R"({"threads":"8"})", "field `threads` must be a whole number"},
      {"negative threads", R"({"threads":-1})", "field `threads` must be a whole number"},
      {"threads beyond 32 bits", R"({"threads":4294967296})", "field `threads` must be a whole number"},
      {"level as a fraction", R"({"level":1.5})", "field `level` must be a whole number"},
      {"flag as a number", R"({"users":1})", "field `users` must be true or false"},
      {"list of numbers", R"({"include_tables":[1]})", "field `include_tables` must be a list of strings"},
      {"key given twice", R"({"threads":1,"threads":2})", "duplicate field `threads`"},
      {"not an object", "[]", "expected struct DumpOptions"},
  };
  for (const Case& c : cases) {
    auto got = options_of(c.text);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error().text().rfind(c.error_start, 0), 0u) << c.name << ": " << got.error().text();
  }
}

TEST(BackupDumpOptionsJson, WritesAllKeysInOrderAndReadsBack) {
  types::DumpOptions o;
  o.threads = 3;
  o.level = 9;
  o.compression = types::Compression::None;
  o.content = types::Content::DdlOnly;
  o.include_tables = {"shop.orders"};
  o.max_rate = "10M";
  // The whole text is compared, so a new or moved option must be changed here too. Keys are
  // written even when they hold a default or an empty list, as exclude_tables does.
  EXPECT_EQ(json::to_compact(o.to_json()),
            R"({"threads":3,"bytes_per_chunk":"64M","compression":"none","level":9,"consistent":true,)"
            R"("skip_consistency_checks":false,"checksum":true,"users":true,"routines":true,"events":true,)"
            R"("triggers":true,"content":"ddlonly","include_tables":["shop.orders"],"exclude_tables":[],)"
            R"("exclude_schemas":[],"max_rate":"10M","full_verify":false})");
  auto back = options_of(json::to_compact(o.to_json()));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, o);
}

TEST(BackupEnumsJson, ReadExactlyTheirTexts) {
  // The list is kept by hand: a new status is covered only once it is added here.
  const job::RunStatus all[] = {job::RunStatus::Running, job::RunStatus::Succeeded, job::RunStatus::Failed,
                                job::RunStatus::Cancelled, job::RunStatus::Interrupted};
  for (auto s : all) {
    auto back = job::run_status_from_json(job::to_json(s));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, s);
  }
  EXPECT_EQ(job::to_json(job::RunStatus::Cancelled), json::Value("cancelled"));
  // The match is exact in case, and a number is not taken as the position of an enumerator.
  EXPECT_FALSE(job::run_status_from_json(json::Value("Succeeded")).ok());
  EXPECT_FALSE(job::run_status_from_json(json::Value(1)).ok());
  EXPECT_EQ(job::to_json(job::JobKind::Restore), json::Value("restore"));
  EXPECT_EQ(*job::job_kind_from_json(json::Value("backup")), job::JobKind::Backup);
  EXPECT_FALSE(job::job_kind_from_json(json::Value("Backup")).ok());
  EXPECT_EQ(*types::compression_from_json(json::Value("gzip")), types::Compression::Gzip);
  EXPECT_FALSE(types::content_from_json(json::Value("DDLONLY")).ok());
}
