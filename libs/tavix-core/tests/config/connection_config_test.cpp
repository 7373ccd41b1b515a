/*
 * Checks how connection profiles get their defaults, are read from JSON and are written back,
 * together with the text converters they rely on. Reading tests send text through `read`, which
 * chains the JSON parser to `from_json`, so expected errors carry positions in the source text.
 * Writing is checked against exact output and by a round trip of a list. New profiles get random
 * ids, so a comparison of whole profiles has to copy the id first or reuse the same object.
 */
#include "tavix/config/connection_config.hpp"

#include <set>

#include <gtest/gtest.h>

#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"

namespace cfg = tavix_core::config;
namespace json = tavix_core::json;
using tavix_core::Driver;

namespace {

tavix_core::Result<cfg::ConnectionConfig> read(std::string_view text) {
  TAVIX_TRY_ASSIGN(v, json::parse(text));
  return cfg::ConnectionConfig::from_json(v);
}

TEST(ConnectionConfig, NewProfilesDifferOnlyInTheirRandomId) {
  cfg::ConnectionConfig a, b;
  EXPECT_NE(a.id, b.id);
  b.id = a.id;
  EXPECT_EQ(a, b);

  std::set<std::string> ids;
  for (int k = 0; k < 200; ++k) {
    std::string id = cfg::random_uuid();
    // Stops the test on failure, since the checks below index into the string. 36 is 32 hex digits
    // plus 4 hyphens.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4') << id;
    // In a version 4 UUID the variant digit at index 19 starts with the bits 10, which leaves 8,
    // 9, a or b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 200u);
}

TEST(ConnectionConfig, MissingKeysTakeNewProfileValues) {
  auto r = read(R"({"name": "Shop", "host": "db01"})");
  ASSERT_TRUE(r.ok()) << r.error().text();
  cfg::ConnectionConfig expected;
  // The record has no id, so one was generated during the read; it can't be predicted and is
  // copied before comparing.
  expected.id = r->id;
  expected.name = "Shop";
  expected.host = "db01";
  EXPECT_EQ(*r, expected);
  // Both sides above take their defaults from the same type, so a changed default would still
  // compare equal. These literals pin the values.
  EXPECT_EQ(r->driver, Driver::Mysql);
  EXPECT_EQ(r->port, 3306);
  EXPECT_EQ(r->user, "root");
  EXPECT_EQ(r->color, "#3B82F6");
  EXPECT_EQ(r->ssl_mode, cfg::SslMode::Prefer);
  EXPECT_EQ(r->auto_limit, 1000u);
  EXPECT_TRUE(r->trust_cert && r->save_password && r->safe_mode && r->active);
  EXPECT_FALSE(r->read_only || r->tls || r->favorite);
  EXPECT_FALSE(r->last_used.has_value());
  EXPECT_EQ(r->id.size(), 36u);
  // A record without an id gets another one each time it is read.
  EXPECT_NE(read(R"({"name": "Shop"})")->id, r->id);
}

// Errors are compared as whole strings, position included. A wrong value is reported where the
// value starts: in `{"driver": "MySQL"}` the key fills columns 2 to 9, the colon is 10 and the
// value starts at 12. A duplicate is reported at the second key instead, here column 28.
TEST(ConnectionConfig, ReadingRules) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;  // null when the record reads
  };
  // Unknown keys are skipped even when they hold nested values. Null is accepted for `last_used`
  // but not for a text field, and enum texts must match exactly, so `MySQL` is refused.
  const Case kCases[] = {
      {"extra_key_with_object", R"({"name": "a", "extra": {"x": [1, {"y": null}]}})", nullptr},
      {"last_used_null", R"({"last_used": null})", nullptr},
      {"largest_values", R"({"port": 65535, "auto_limit": 18446744073709551615})", nullptr},
      {"capital_driver", R"({"driver": "MySQL"})",
       "field `driver` must be one of `mysql`, `mssql`, `postgres`, found the string \"MySQL\" at line 1 column 12"},
      {"unknown_environment", R"({"environment": "prod"})",
       "field `environment` must be one of `local`, `development`, `staging`, `production`, found the string \"prod\" "
       "at line 1 column 17"},
      {"ssl_mode_variant", R"({"ssl_mode": "verify-ca"})",
       "field `ssl_mode` must be one of `disable`, `prefer`, `require`, `verify-full`, found the string \"verify-ca\" "
       "at line 1 column 14"},
      {"port_too_large", "{\n  \"port\": 65536\n}",
       "field `port` must be a whole number from 0 to 65535, found the integer 65536 at line 2 column 11"},
      {"negative_limit", R"({"auto_limit": -1})",
       "field `auto_limit` must be a whole number from 0 to 18446744073709551615, found the integer -1 at line 1 "
       "column 16"},
      {"port_as_text", R"({"port": "3306"})",
       "field `port` must be a whole number from 0 to 65535, found the string \"3306\" at line 1 column 10"},
      {"flag_as_number", R"({"tls": 1})", "field `tls` must be true or false, found the integer 1 at line 1 column 9"},
      {"text_as_null", R"({"notes": null})", "field `notes` must be a string, found null at line 1 column 11"},
      {"last_used_number", R"({"last_used": 5})",
       "field `last_used` must be a string or null, found the integer 5 at line 1 column 15"},
      {"duplicate_key", R"({"name": "a", "host": "h", "name": "b"})", "duplicate field `name` at line 1 column 28"},
      {"not_an_object", R"(["a"])", "expected a connection profile object, found an array at line 1 column 1"},
  };
  for (const auto& c : kCases) {
    auto r = read(c.text);
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().text(), c.error) << c.name;
    }
  }
}

// Renaming, reordering or dropping a key fails here. Fields left at their defaults are written
// too, and an absent `last_used` becomes null. `tls` stays false beside `verify-full`: the writer
// doesn't derive one from the other.
TEST(ConnectionConfig, WritesAllKeysInFieldOrder) {
  cfg::ConnectionConfig c;
  c.id = "0b8f5a52-3c1e-4d2a-9f4b-6a7c8d9e0f10";
  c.name = "Prod \"EU\"";
  c.driver = Driver::Postgres;
  c.port = 5432;
  c.environment = cfg::Environment::Production;
  c.ssl_mode = cfg::SslMode::VerifyFull;
  c.group = "Work";
  c.auto_limit = 0;
  c.notes = "line1\nline2";
  EXPECT_EQ(json::to_pretty(c.to_json()),
            "{\n"
            "  \"id\": \"0b8f5a52-3c1e-4d2a-9f4b-6a7c8d9e0f10\",\n"
            "  \"name\": \"Prod \\\"EU\\\"\",\n"
            "  \"driver\": \"postgres\",\n"
            "  \"host\": \"127.0.0.1\",\n"
            "  \"port\": 5432,\n"
            "  \"user\": \"root\",\n"
            "  \"database\": \"\",\n"
            "  \"color\": \"#3B82F6\",\n"
            "  \"environment\": \"production\",\n"
            "  \"read_only\": false,\n"
            "  \"tls\": false,\n"
            "  \"instance\": \"\",\n"
            "  \"trust_cert\": true,\n"
            "  \"ssl_mode\": \"verify-full\",\n"
            "  \"save_password\": true,\n"
            "  \"group\": \"Work\",\n"
            "  \"auto_limit\": 0,\n"
            "  \"safe_mode\": true,\n"
            "  \"active\": true,\n"
            "  \"favorite\": false,\n"
            "  \"notes\": \"line1\\nline2\",\n"
            "  \"last_used\": null\n"
            "}");
}

TEST(ConnectionConfig, RoundTripsEveryField) {
  cfg::ConnectionConfig a;
  a.name = "é名";
  a.driver = Driver::Mssql;
  a.host = "::1";
  a.port = 65535;
  a.user = "sa";
  a.database = "db";
  a.color = "#FFFFFF";
  a.environment = cfg::Environment::Staging;
  a.read_only = a.tls = a.favorite = true;
  a.trust_cert = a.save_password = a.safe_mode = a.active = false;
  a.instance = "SQLEXPRESS";
  a.ssl_mode = cfg::SslMode::Disable;
  a.group = "G";
  // A double can't hold this value and would round it to 18446744073709551616, so the round trip
  // shows that integers keep all 64 bits.
  a.auto_limit = 18446744073709551615u;
  a.notes = "n";
  a.last_used = "2025-03-04T05:06:07.123456+00:00";
  // Keeps its defaults, so the list carries a null `last_used` next to one that is set.
  cfg::ConnectionConfig b;
  std::vector<cfg::ConnectionConfig> list{a, b};
  auto back = json::parse(json::to_pretty(cfg::profiles_to_json(list)));
  ASSERT_TRUE(back.ok());
  auto read_back = cfg::profiles_from_json(*back);
  ASSERT_TRUE(read_back.ok()) << read_back.error().text();
  EXPECT_EQ(*read_back, list);
}

// The readable first record doesn't save the list. Column 27 counts from the start of the text,
// not from the second record, which opens at column 18.
TEST(ConnectionConfig, OneBadRecordFailsTheList) {
  auto v = json::parse(R"([{"name": "ok"}, {"port": -5}])");
  ASSERT_TRUE(v.ok());
  auto r = cfg::profiles_from_json(*v);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(),
            "field `port` must be a whole number from 0 to 65535, found the integer -5 at line 1 column 27");
  EXPECT_FALSE(cfg::profiles_from_json(json::Value(json::Object{})).ok());
}

TEST(EnumTexts, StoredFormsAndParsers) {
  // Stored text and parser must be inverses, or a saved profile couldn't be read again.
  for (auto e : {cfg::Environment::Local, cfg::Environment::Development, cfg::Environment::Staging,
                 cfg::Environment::Production})
    EXPECT_EQ(cfg::environment_from_text(cfg::text(e)), e);
  for (auto m : {cfg::SslMode::Disable, cfg::SslMode::Prefer, cfg::SslMode::Require, cfg::SslMode::VerifyFull})
    EXPECT_EQ(cfg::ssl_mode_from_text(cfg::text(m)), m);
  for (auto d : {Driver::Mysql, Driver::Mssql, Driver::Postgres}) EXPECT_EQ(tavix_core::driver_from_text(text(d)), d);
  EXPECT_FALSE(tavix_core::driver_from_text("Mysql"));

  struct SchemeCase {
    const char* scheme;
    std::optional<Driver> driver;
  };
  // Unlike stored driver names, schemes ignore case and have aliases. They aren't trimmed:
  // `postgres` with a trailing space matches nothing.
  const SchemeCase kSchemes[] = {
      {"mysql", Driver::Mysql},       {"MariaDB", Driver::Mysql},
      {"sqlserver", Driver::Mssql},   {"MSSQL", Driver::Mssql},
      {"postgres", Driver::Postgres}, {"PostgreSQL", Driver::Postgres},
      {"pg", Driver::Postgres},       {"", std::nullopt},
      {"ftp", std::nullopt},          {"postgres ", std::nullopt},
  };
  for (const auto& c : kSchemes) EXPECT_EQ(tavix_core::driver_from_scheme(c.scheme), c.driver) << c.scheme;

  struct SslCase {
    const char* text;
    std::optional<cfg::SslMode> mode;
  };
  // `allow` becomes Prefer and `verify-ca` the stricter VerifyFull, but not with capitals; the
  // stored names are accepted with them. A profile record is read more strictly: there `verify-ca`
  // is an error.
  const SslCase kSsl[] = {
      {"disable", cfg::SslMode::Disable},
      {"DISABLE", cfg::SslMode::Disable},
      {"prefer", cfg::SslMode::Prefer},
      {"Prefer", cfg::SslMode::Prefer},
      {"allow", cfg::SslMode::Prefer},
      {"Allow", std::nullopt},
      {"require", cfg::SslMode::Require},
      {"Require", cfg::SslMode::Require},
      {"verify-full", cfg::SslMode::VerifyFull},
      {"VERIFY-FULL", cfg::SslMode::VerifyFull},
      {"verify-ca", cfg::SslMode::VerifyFull},
      {"verify-CA", std::nullopt},
      {"", std::nullopt},
      {"on", std::nullopt},
  };
  for (const auto& c : kSsl) EXPECT_EQ(cfg::parse_ssl_mode(c.text), c.mode) << c.text;

  EXPECT_EQ(tavix_core::default_port(Driver::Mssql), 1433);
  EXPECT_EQ(tavix_core::default_user(Driver::Postgres), "postgres");
}

TEST(PctDecode, DecodesOnlyValidEscapesToValidText) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A percent sign without two hex digits after it is copied, and decoding goes on with the next
  // character, so `%%41` gives `%A`. If the decoded bytes aren't valid UTF-8, as with `%FF` or a
  // lone `%C3`, the input comes back unchanged.
  constexpr Case kCases[] = {
      {"a%2", "a%2"},     {"100%", "100%"},   {"%C3%A9", "é"}, {"%FF", "%FF"},   {"%40%3a", "@:"},
      {"%zz%41", "%zzA"}, {"plain", "plain"}, {"%%41", "%A"},  {"a%C3", "a%C3"}, {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(cfg::pct_decode(c.in), c.out) << c.in;
}

}  // namespace
