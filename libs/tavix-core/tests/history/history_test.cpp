/*
 * Checks the query history from a single entry up to the shared instance. An entry becomes one
 * line of JSON; a History loads the last lines of such a file, keeps up to 5000 entries in memory
 * for searching, and appends new lines to the file. Most expected file contents are built with the
 * entry's own `to_line`, so the HistoryEntry tests, which pin that format, carry the rest. Many
 * tests open the same path a second time to prove that what was written can be read back.
 * `revision` counts the entries recorded since opening, while `size` also covers the loaded ones.
 */
#include "tavix/history/history.hpp"

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tavix/config/connection_config.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/json/value.hpp"
#include "tavix/json/write.hpp"
#include "tavix/text/unicode.hpp"
#include "test_support.hpp"

namespace history = tavix_core::history;
namespace fs = std::filesystem;
using history::History;
using history::HistoryEntry;

namespace {

// A file that can't be opened gives an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Binary mode keeps bytes such as `\r` and 0xFF as given, and truncation lets a loop reuse one
// path without leftovers from the case before.
void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Counts line feeds, so a last line without one is not included.
std::size_t count_lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Returns the permission bits including set-id and sticky bits. A failed stat gives 0, which can't
// be mistaken for the 0600 or 0700 the tests expect.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Everything except the statement and the connection id is fixed, the time included. Two calls
// with the same arguments give equal entries and equal lines, which lets tests rebuild the exact
// file text. The row count, affected count and error stay unset.
HistoryEntry entry(std::string sql, std::string connection_id = "c1") {
  HistoryEntry e;
  e.at = "2025-03-04 05:06:07";
  e.connection_id = std::move(connection_id);
  e.connection = "Local";
  e.database = "db";
  e.sql = std::move(sql);
  e.ms = 1.5;
  e.origin = "editor";
  return e;
}

std::string line_of(int i) { return entry(fmt::format("SELECT {}", i)).to_line() + "\n"; }

TEST(HistoryEntry, CreateCopiesTheProfileAndMeasuresMilliseconds) {
  tavix_core::config::ConnectionConfig profile;
  profile.id = "id-7";
  profile.name = "Staging PG";
  auto e =
      HistoryEntry::create(profile, "app", "SELECT 1", std::chrono::seconds(2) + std::chrono::nanoseconds(345'600'000),
                           10, std::nullopt, std::nullopt, "editor");
  EXPECT_EQ(e.connection_id, "id-7");
  EXPECT_EQ(e.connection, "Staging PG");
  EXPECT_EQ(e.database, "app");
  // 2 s are 2000 ms and 345,600,000 ns are 345.6 ms, so the fraction of a millisecond has to
  // survive the conversion.
  EXPECT_DOUBLE_EQ(e.ms, 2345.6);
  EXPECT_EQ(e.rows, 10u);
  EXPECT_FALSE(e.affected);
  ASSERT_EQ(e.at.size(), 19u) << e.at;
  for (std::size_t i = 0; i < e.at.size(); ++i) {
    // The time comes from the clock, so only its shape is checked: dashes at 4 and 7, a blank at
    // 10, colons at 13 and 16. The '0' stands for any digit.
    const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (want == '0') {
      EXPECT_TRUE(e.at[i] >= '0' && e.at[i] <= '9') << e.at;
    } else {
      EXPECT_EQ(e.at[i], want) << e.at;
    }
  }
  // A negative duration is raised to zero and not stored as it is.
  auto negative = HistoryEntry::create(profile, "", "", std::chrono::nanoseconds(-5), {}, {}, {}, "grid");
  EXPECT_EQ(negative.ms, 0.0);
}

TEST(HistoryEntry, LineHasEveryKeyInOrderAndStaysOnOneLine) {
  auto e = entry("SELECT 1,\n  2");
  // A whole number must still be written with its decimal point, as 12.0. The line break inside
  // the statement has to come out as the two characters `\n`, because a real one would split the
  // entry over two lines of the file.
  e.ms = 12.0;
  EXPECT_EQ(e.to_line(),
            R"({"at":"2025-03-04 05:06:07","connection_id":"c1","connection":"Local","database":"db",)"
            R"("sql":"SELECT 1,\n  2","ms":12.0,"rows":null,"affected":null,"error":null,"origin":"editor"})");
  e.rows = 3;
  // Zero is a set value and must come back as zero, not as the null that stands for an unset
  // count.
  e.affected = 0;
  e.error = "boom \"x\"";
  auto back = HistoryEntry::from_line(e.to_line());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, e);
}

// The line as the compact writer gives it for the entry as a json::Object.
std::string object_line(const HistoryEntry& e) {
  namespace json = tavix_core::json;
  json::Object o;
  // The keys are added in the order `to_line` writes them, since the two results are compared as
  // text and a different order would fail.
  o.add("at", e.at)
      .add("connection_id", e.connection_id)
      .add("connection", e.connection)
      .add("database", e.database)
      .add("sql", e.sql)
      .add("ms", e.ms)
      .add("rows", e.rows)
      .add("affected", e.affected)
      .add("error", e.error)
      .add("origin", e.origin);
  return json::to_compact(json::Value(std::move(o)));
}

// Holds `to_line` and `append_line` to the output of the general JSON writer, byte for byte, over
// texts and numbers that are hard to write correctly.
TEST(HistoryEntry, LineEqualsTheCompactObjectLine) {
  struct Case {
    const char* name;
    std::string sql;
    double ms;
    std::optional<std::uint64_t> rows;
    std::optional<std::uint64_t> affected;
    std::optional<std::string> error;
  };
  // The control character text is pieced together for two reasons: a `b` directly after `\x01`
  // would become part of the escape, and a zero byte inside a literal would end the string early.
  // The durations go from the smallest subnormal double to the largest finite one.
  const Case kCases[] = {
      {"plain", "SELECT 1", 1.5, 1, 0, std::nullopt},
      {"quotes and backslashes", R"(SELECT '"a"\b', "c")", 0.25, std::nullopt, 3, R"(near "\")"},
      {"control characters",
       std::string("a\x01"
                   "b\x1f\x7f\b\f\n\r\t") +
           std::string(1, '\0') + "z",
       12.0, std::nullopt, std::nullopt, std::string("tab\there")},
      {"unicode and invalid bytes", "SELECT 'Grüße 日本 🎉', '\xff\xc3', '\xe2\x82'", 1e-7, 0, std::nullopt,
       "ошибка \xc0\xaf"},
      {"empty texts and zero", "", 0.0, 0, 0, std::string()},
      {"big numbers", "UPDATE t SET a = 1", 1e16, UINT64_MAX, UINT64_MAX - 1, std::nullopt},
      {"huge and tiny ms", "SELECT 2", 1.7976931348623157e308, 42, std::nullopt, std::nullopt},
      {"subnormal ms", "SELECT 3", 4.9e-324, std::nullopt, 7, std::nullopt},
      {"fractional ms", "SELECT 4", 2345.6000000000004, 10, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    HistoryEntry e = entry(c.sql);
    e.ms = c.ms;
    e.rows = c.rows;
    e.affected = c.affected;
    e.error = c.error;
    // Both names carry characters that need escaping or are not ASCII, so every case tests these
    // fields as well as the statement.
    e.connection = "Prod \"eu\" \\ ü";
    e.database = "d\u00e9\nb";
    EXPECT_EQ(e.to_line(), object_line(e)) << c.name;
    // `append_line` must keep what the string already holds and add no line feed of its own.
    std::string appended = "prefix";
    e.append_line(appended);
    EXPECT_EQ(appended, "prefix" + object_line(e)) << c.name;
  }
}

TEST(HistoryEntry, FromLineAcceptsAndRefuses) {
  // Holds the required keys except `origin`, and no braces, so that a case can add further keys,
  // repeat one or leave `origin` out.
  const std::string base = R"("at":"t","connection_id":"c","connection":"n","database":"d","sql":"s","ms":3)";
  struct Case {
    const char* name;
    std::string line;
    bool loads;
  };
  // Unset optional keys may be missing or null, key order is free and unknown keys are passed
  // over. A required key that is missing, a repeated key, a value of the wrong kind or anything
  // but white space after the object makes the whole line fail.
  const Case kCases[] = {
      {"minimal without optionals", "{" + base + R"(,"origin":"editor"})", true},
      {"keys in another order",
       R"({"origin":"grid","ms":1e2,"sql":"s","database":"","connection":"n","connection_id":"c","at":"x"})", true},
      {"extra key", "{" + base + R"(,"origin":"editor","extra":[1,{}]})", true},
      {"nulls", "{" + base + R"(,"rows":null,"affected":null,"error":null,"origin":"editor"})", true},
      {"white space around", " \t{" + base + R"(,"origin":"editor"}  )", true},
      {"no origin", "{" + base + "}", false},
      {"negative rows", "{" + base + R"(,"rows":-1,"origin":"editor"})", false},
      {"fractional affected", "{" + base + R"(,"affected":1.5,"origin":"editor"})", false},
      {"sql twice", "{" + base + R"(,"sql":"t","origin":"editor"})", false},
      {"ms as text",
       R"({"at":"t","connection_id":"c","connection":"n","database":"d","sql":"s","ms":"3","origin":"e"})", false},
      {"error a number", "{" + base + R"(,"error":5,"origin":"editor"})", false},
      {"two objects", "{" + base + R"(,"origin":"editor"}{})", false},
      {"an array", "[]", false},
      {"blank", "", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(HistoryEntry::from_line(c.line).has_value(), c.loads) << c.name;
  auto min = HistoryEntry::from_line("{" + base + R"(,"origin":"editor"})");
  ASSERT_TRUE(min);
  EXPECT_FALSE(min->rows);
  EXPECT_FALSE(min->affected);
  EXPECT_FALSE(min->error);
  // The line has the integer 3, which must load as a floating-point duration.
  EXPECT_EQ(min->ms, 3.0);
}

TEST(History, NoFileStartsEmptyCreatesItPrivateAndAppends) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "history.jsonl";
  auto h = History::open(path);
  EXPECT_EQ(h->size(), 0u);
  EXPECT_EQ(h->revision(), 0u);
  ASSERT_TRUE(fs::exists(path));
  // The file exists from opening on, before the first entry, and is already closed to other users
  // then.
  EXPECT_EQ(mode_of(path), 0600u);
  h->record(entry("SELECT 1"), tavix_core::Driver::Mysql);
  EXPECT_EQ(h->revision(), 1u);
  EXPECT_EQ(slurp(path), entry("SELECT 1").to_line() + "\n");
  // Another process start reads it back.
  auto again = History::open(path);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_EQ(again->search(std::nullopt, "", 10).front(), entry("SELECT 1"));
}

TEST(History, ExistingWideFileIsNarrowedToOwnerOnly) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "history.jsonl";
  spit(path, line_of(1));
  ::chmod(path.c_str(), 0644);
  // The mode was set explicitly to 0644 beforehand, because the one a new file gets depends on the
  // umask. Opening must narrow it and still load the line.
  auto h = History::open(path);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(h->size(), 1u);
}

TEST(History, LoadsOnlyTheLastFiveThousandLines) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "history.jsonl";
  std::string text;
  for (int i = 0; i < 6000; ++i) text += line_of(i);
  spit(path, text);
  auto h = History::open(path);
  ASSERT_EQ(h->size(), 5000u);
  EXPECT_EQ(h->search(std::nullopt, "", 1).front().sql, "SELECT 5999");
  auto all = h->search(std::nullopt, "", 6000);
  ASSERT_EQ(all.size(), 5000u);
  EXPECT_EQ(all.back().sql, "SELECT 1000");

  // One more entry pushes the oldest, 1000, out of memory. The file is only appended to and keeps
  // all its lines: 6000 + 1 = 6001.
  h->record(entry("SELECT new"), tavix_core::Driver::Mysql);
  all = h->search(std::nullopt, "", 6000);
  ASSERT_EQ(all.size(), 5000u);
  EXPECT_EQ(all.front().sql, "SELECT new");
  EXPECT_EQ(all.back().sql, "SELECT 1001");
  EXPECT_EQ(count_lines(slurp(path)), 6001u);
}

TEST(History, LongFilesAreReadFromTheEnd) {
  // Lines long enough that the window spans several read chunks.
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "history.jsonl";
  std::string text;
  // The padding grows from 0 to 699 characters and starts over, so line breaks fall at changing
  // distances. Entry 7000 has no padding, as 7000 is a multiple of 700.
  for (int i = 0; i < 12000; ++i)
    text += entry(fmt::format("SELECT {} -- {}", i, std::string(i % 700, 'x'))).to_line() + "\n";
  // Makes sure the text really is longer than 3 MiB; shorter entries would let the test pass
  // without covering what it is for.
  ASSERT_GT(text.size(), 3u << 20);
  struct Case {
    const char* name;
    std::string ending;
    std::size_t loaded;
    const char* oldest;
  };
  // With 12000 good lines the window starts at 12000 - 5000 = 7000. An extra blank or torn line at
  // the end takes one of the 5000 places, which leaves 4999 entries starting at 7001.
  const Case kCases[] = {
      {"ends with a line feed", "", 5000, "SELECT 7000 -- "},
      {"a blank last line counts", "\n", 4999, "SELECT 7001 -- "},
      {"a torn last line counts", "{\"torn", 4999, "SELECT 7001 -- "},
  };
  for (const auto& c : kCases) {
    spit(path, text + c.ending);
    auto h = History::open(path);
    auto all = h->search(std::nullopt, "", 6000);
    ASSERT_EQ(all.size(), c.loaded) << c.name;
    EXPECT_TRUE(all.front().sql.starts_with("SELECT 11999 -- ")) << c.name;
    EXPECT_TRUE(all.back().sql.starts_with(c.oldest)) << c.name << ": " << all.back().sql.substr(0, 20);
  }
}

TEST(History, UnreadableLinesCountAgainstTheWindow) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "history.jsonl";
  std::string text;
  for (int i = 0; i < 5990; ++i) {
    text += line_of(i);
    // Bad lines follow entries 5000, 5100 and so on up to 5900, blank and broken in turn. With
    // them the file has 6000 lines; the last 5000 contain all 10 bad ones, so 4990 entries load,
    // from 1000 to 5989.
    if (i >= 5000 && i % 100 == 0) text += i % 200 == 0 ? "\n" : "{broken\n";  // 10 bad lines
  }
  spit(path, text);
  auto h = History::open(path);
  EXPECT_EQ(h->size(), 4990u);
  EXPECT_EQ(h->search(std::nullopt, "", 6000).back().sql, "SELECT 1000");
}

TEST(History, FileContentVariants) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t loaded;
  };
  const std::string two = line_of(1) + line_of(2);
  // The writer never makes such a line; a crash or another program might.
  std::string latin1 = entry("SELECT 'cafe'").to_line() + "\n";
  // A lone 0xE9 byte is not valid UTF-8. The line is well-formed JSON otherwise, so this shows
  // that the bad byte alone makes it unreadable, without harm to the lines around it.
  latin1.replace(latin1.find("cafe"), 4, "caf\xE9");
  // The `\r` is inserted just before the final line feed, at size - 1. In the two torn cases the
  // complete lines before the tear must still load.
  const Case kCases[] = {
      {"windows line ends",
       line_of(1).insert(line_of(1).size() - 1, "\r") + line_of(2).insert(line_of(2).size() - 1, "\r"), 2},
      {"last line without line feed", two.substr(0, two.size() - 1), 2},
      {"an invalid UTF-8 byte anywhere", line_of(1) + "\xff\n" + line_of(2), 2},
      {"an invalid UTF-8 byte inside a statement", line_of(1) + latin1 + line_of(2), 2},
      {"a torn last line", two + R"({"at":"2025-03-04 05:0)", 2},
      {"a torn last line after a line feed", two + "\n{\"at\"", 2},
      {"empty file", "", 0},
  };
  for (const auto& c : kCases) {
    tavix_test::TempDir tmp;
    const fs::path path = tmp.path() / "history.jsonl";
    spit(path, c.text);
    auto h = History::open(path);
    EXPECT_EQ(h->size(), c.loaded) << c.name;
    // If the old text doesn't end in a line feed, one must be written first, or the new entry
    // would be glued to the torn line and lost with it. The second record shows that this happens
    // once only. An empty file gets no leading line feed.
    h->record(entry("SELECT after"), tavix_core::Driver::Mysql);
    h->record(entry("SELECT later"), tavix_core::Driver::Mysql);
    const std::string after = slurp(path);
    EXPECT_TRUE(
        after.ends_with("\n" + entry("SELECT after").to_line() + "\n" + entry("SELECT later").to_line() + "\n") ||
        (c.text.empty() && after == entry("SELECT after").to_line() + "\n" + entry("SELECT later").to_line() + "\n"))
        << c.name;
    // Nothing old was swallowed by the new lines, and they read back.
    EXPECT_TRUE(after.starts_with(c.text)) << c.name;
    auto again = History::open(path);
    // A torn piece stays in the file as an unreadable line of its own, so just the two new entries
    // are added to the count.
    EXPECT_EQ(again->size(), c.loaded + 2) << c.name;
    EXPECT_EQ(again->search(std::nullopt, "", 1).front().sql, "SELECT later") << c.name;
    EXPECT_EQ(again->search(std::nullopt, "", 2).back().sql, "SELECT after") << c.name;
  }
}

TEST(History, CarriesPassword) {
  using tavix_core::Driver;
  struct Case {
    const char* name;
    Driver dialect;
    const char* sql;
    bool expected;
  };
  // Statements that count set up an account, grant rights or set a password, and have a string
  // literal where the password goes. The others lack one of the two: an ordinary query, no literal
  // after the keyword, or the telling words only inside a string, comment or name. Comments and
  // blanks before the verb don't hide it.
  const Case kCases[] = {
      {"create user identified by", Driver::Mysql, "CREATE USER 'bob'@'%' IDENTIFIED BY 's3cret'", true},
      {"lower case, leading comment", Driver::Mysql, "-- new account\n create user bob identified by 'x'", true},
      {"create or replace user", Driver::Mysql, "CREATE OR REPLACE USER bob IDENTIFIED BY 'x'", true},
      {"create user if not exists with a plugin", Driver::Mysql,
       "CREATE USER IF NOT EXISTS bob IDENTIFIED WITH mysql_native_password BY 'x'", true},
      {"alter user", Driver::Mysql, "ALTER USER bob@localhost IDENTIFIED BY \"x\"", true},
      {"password function", Driver::Mysql, "CREATE USER bob IDENTIFIED VIA ed25519 USING PASSWORD('x')", true},
      {"set password", Driver::Mysql, "SET PASSWORD FOR bob = 'x'", true},
      {"set password to random", Driver::Mysql, "set password = password('x')", true},
      {"grant identified by", Driver::Mysql, "GRANT ALL ON *.* TO bob IDENTIFIED BY 'x'", true},
      {"postgres role with password", Driver::Postgres, "CREATE ROLE app LOGIN PASSWORD 'x'", true},
      {"postgres alter user with password", Driver::Postgres, "ALTER USER app WITH ENCRYPTED PASSWORD 'md5abc'", true},
      {"postgres dollar-quoted password", Driver::Postgres, "ALTER ROLE app PASSWORD $$x$$", true},
      {"sql server login", Driver::Mssql, "CREATE LOGIN app WITH PASSWORD = N'x'", true},
      {"sql server alter login", Driver::Mssql, "ALTER LOGIN app WITH PASSWORD = 'new' OLD_PASSWORD = 'old'", true},
      {"select password column", Driver::Mysql, "SELECT password FROM users", false},
      {"update a password column", Driver::Postgres, "UPDATE users SET password = 'x' WHERE id = 1", false},
      {"the words only inside a string", Driver::Mysql, "SELECT 'CREATE USER u IDENTIFIED BY x'", false},
      {"the words only in a comment", Driver::Mysql, "SELECT 1 /* ALTER USER u IDENTIFIED BY 'x' */", false},
      {"no literal after the keyword", Driver::Mysql, "ALTER USER 'bob'@'%' IDENTIFIED WITH auth_socket", false},
      {"postgres password null", Driver::Postgres, "ALTER ROLE app PASSWORD NULL", false},
      {"a user named password", Driver::Mysql, "CREATE USER 'password'@'%'", false},
      {"grant without a password", Driver::Mysql, "GRANT SELECT ON db.* TO 'identified'@'%'", false},
      {"drop user", Driver::Mysql, "DROP USER bob", false},
      {"set something else", Driver::Mysql, "SET NAMES utf8mb4", false},
      {"empty", Driver::Mysql, "", false},
      {"blanks and mixed case before the verb", Driver::Mysql, "\n\t  Create User bob IDENTIFIED BY 'x'", true},
      {"set at the very end of a word run", Driver::Mysql, "SET\nPASSWORD = 'x'", true},
      {"a verb glued to a parenthesis", Driver::Mysql, "select(1)", false},
      {"a prefixed literal first", Driver::Postgres, "E'x' ALTER ROLE app PASSWORD 'x'", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(history::carries_password(c.sql, c.dialect), c.expected) << c.name;
}

TEST(History, PasswordStatementsStayInMemoryOnly) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "history.jsonl";
  auto h = History::open(path);
  h->record(entry("SELECT password FROM users"), tavix_core::Driver::Mysql);
  h->record(entry("CREATE USER 'bob'@'%' IDENTIFIED BY 's3cret'"), tavix_core::Driver::Mysql);
  h->record(entry("ALTER ROLE app PASSWORD 'hunter2'"), tavix_core::Driver::Postgres);
  h->record(entry("SELECT 2"), tavix_core::Driver::Mysql);
  // All four statements count as recorded, including the two that are kept out of the file.
  EXPECT_EQ(h->revision(), 4u);
  std::vector<std::string> in_memory;
  for (const auto& e : h->search(std::nullopt, "", 10)) in_memory.push_back(e.sql);
  EXPECT_EQ(in_memory,
            (std::vector<std::string>{"SELECT 2", "ALTER ROLE app PASSWORD 'hunter2'",
                                      "CREATE USER 'bob'@'%' IDENTIFIED BY 's3cret'", "SELECT password FROM users"}));
  const std::string file = slurp(path);
  // The two remaining lines follow each other directly, with no blank line or placeholder where
  // the password statements were left out.
  EXPECT_EQ(file, entry("SELECT password FROM users").to_line() + "\n" + entry("SELECT 2").to_line() + "\n");
  EXPECT_EQ(file.find("s3cret"), std::string::npos);
  EXPECT_EQ(file.find("hunter2"), std::string::npos);
}

// A batch's entries are in memory at once; their lines (passwords left out)
// reach the file together when it is written or destroyed, after the line
// feed a torn file needs.
TEST(History, BatchWritesItsLinesInOneGoAtTheEnd) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "history.jsonl";
  // The file ends in the middle of an entry, so the batch's text has to begin with a line feed.
  const std::string torn = line_of(1) + R"({"at":"2025-03-04 05:0)";
  spit(path, torn);
  auto h = History::open(path);
  {
    history::HistoryBatch batch(h);
    batch.record(entry("SELECT a"), tavix_core::Driver::Mysql);
    batch.record(entry("CREATE USER 'bob'@'%' IDENTIFIED BY 's3cret'"), tavix_core::Driver::Mysql);
    batch.record(entry("SELECT b"), tavix_core::Driver::Mysql);
    EXPECT_EQ(h->revision(), 3u);
    EXPECT_EQ(h->search(std::nullopt, "", 1).front().sql, "SELECT b");
    // Memory already has three entries, but the file must be untouched until the batch is written.
    EXPECT_EQ(slurp(path), torn);
    batch.write();
    const std::string lines = entry("SELECT a").to_line() + "\n" + entry("SELECT b").to_line() + "\n";
    // The line feed that closes the torn line comes once, ahead of the whole group, and the CREATE
    // USER line is missing from it.
    EXPECT_EQ(slurp(path), torn + "\n" + lines);
    // A batch can be used again after a write. This entry waits in it until the closing brace
    // destroys the batch, which is why the file is unchanged on the next line.
    batch.record(entry("SELECT c"), tavix_core::Driver::Mysql);
    EXPECT_EQ(slurp(path), torn + "\n" + lines);
  }
  // Opened after the block, so the destructor has already written `SELECT c`. The torn line is
  // skipped and `SELECT 1` before it is still read.
  auto again = History::open(path);
  std::vector<std::string> read;
  for (const auto& e : again->search(std::nullopt, "", 10)) read.push_back(e.sql);
  EXPECT_EQ(read, (std::vector<std::string>{"SELECT c", "SELECT b", "SELECT a", "SELECT 1"}));
  EXPECT_EQ(slurp(path).find("s3cret"), std::string::npos);

  // The folder doesn't exist, so there is no file to write to. Destroying the batch must cope with
  // that and leave its entry in memory.
  auto memory_only = History::open(tmp.path() / "missing-folder" / "history.jsonl");
  {
    history::HistoryBatch batch(memory_only);
    batch.record(entry("SELECT 1"), tavix_core::Driver::Mysql);
  }
  EXPECT_EQ(memory_only->size(), 1u);
}

// Entries kept for later reach memory at settle() (or write()), in order
// with those recorded at once, and their lines go with the batch's write.
TEST(History, BatchEntriesKeptForLaterArriveInOrder) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "history.jsonl";
  auto h = History::open(path);
  {
    history::HistoryBatch batch(h);
    batch.record_later(entry("SELECT a"), tavix_core::Driver::Mysql);
    // The entry is held by the batch alone, so the history has not counted it yet; `settle` hands
    // it over.
    EXPECT_EQ(h->revision(), 0u);
    batch.settle();
    EXPECT_EQ(h->revision(), 1u);
    batch.record(entry("SELECT b"), tavix_core::Driver::Mysql);
    batch.record_later(entry("SELECT c"), tavix_core::Driver::Mysql);
    // `SELECT b` was recorded at once and counts, `SELECT c` is still held back. The `write` that
    // follows settles it first, which brings the revision to 3.
    EXPECT_EQ(h->revision(), 2u);
    batch.write();
    EXPECT_EQ(h->revision(), 3u);
    // Neither settled nor written by hand: the destructor has to do both.
    batch.record_later(entry("SELECT d"), tavix_core::Driver::Mysql);
  }
  std::vector<std::string> memory;
  for (const auto& e : h->search(std::nullopt, "", 10)) memory.push_back(e.sql);
  EXPECT_EQ(memory, (std::vector<std::string>{"SELECT d", "SELECT c", "SELECT b", "SELECT a"}));
  std::string lines;
  for (const char* sql : {"SELECT a", "SELECT b", "SELECT c", "SELECT d"}) lines += entry(sql).to_line() + "\n";
  // The file has the entries oldest first, the reverse of what a search returns.
  EXPECT_EQ(slurp(path), lines);
}

TEST(History, WithoutAFileEntriesStillReachMemory) {
  tavix_test::TempDir tmp;
  auto h = History::open(tmp.path() / "missing-folder" / "history.jsonl");
  // Failing to get a file is no error for the caller: `open` still returns a usable history, which
  // `has_file` tells apart.
  EXPECT_FALSE(h->has_file());
  h->record(entry("SELECT 1"), tavix_core::Driver::Mysql);
  h->record(entry("SELECT 2"), tavix_core::Driver::Mysql);
  EXPECT_EQ(h->revision(), 2u);
  EXPECT_EQ(h->search(std::nullopt, "select", 10).size(), 2u);
}

TEST(History, SearchFiltersByConnectionAndTextNewestFirst) {
  tavix_test::TempDir tmp;
  auto h = History::open(tmp.path() / "history.jsonl");
  for (int i = 0; i < 10; ++i)
    h->record(entry(fmt::format("SELECT {} FROM t", i), i % 2 ? "odd" : "even"), tavix_core::Driver::Mysql);
  // The only non-ASCII statement, newest of all and on the connection `even`, so it must not turn
  // up in the `odd` results.
  h->record(entry("UPDATE ÉTÉ SET x = 1", "even"), tavix_core::Driver::Mysql);
  struct Case {
    const char* name;
    std::optional<std::string> connection;
    std::string text;
    std::size_t limit;
    std::vector<std::string> sqls;
  };
  // The limit counts matches, not entries looked at: with `odd` and a limit of 2 the result is 9
  // and 7, with 8 passed over. Letter case is ignored in the text but not in the connection id.
  // The text ` 3 ` matches only with both blanks in place.
  const Case kCases[] = {
      {"lower-case text matches upper-case sql", std::nullopt, "select 9", 10, {"SELECT 9 FROM t"}},
      {"limit keeps the newest", std::nullopt, "from", 3, {"SELECT 9 FROM t", "SELECT 8 FROM t", "SELECT 7 FROM t"}},
      {"connection id", "odd", "", 2, {"SELECT 9 FROM t", "SELECT 7 FROM t"}},
      {"connection id is case-sensitive", "ODD", "", 10, {}},
      {"unicode lower-casing", std::nullopt, "été", 10, {"UPDATE ÉTÉ SET x = 1"}},
      {"text is not trimmed", std::nullopt, " 3 ", 10, {"SELECT 3 FROM t"}},
      {"mixed case text at the very end", std::nullopt, "1 FrOm T", 10, {"SELECT 1 FROM t"}},
      {"text longer than every statement", std::nullopt, "select 1 from t where x = 1", 10, {}},
      {"non-ASCII text never matches ASCII statements", std::nullopt, "séléct", 10, {}},
      {"limit 0", std::nullopt, "", 0, {}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> got;
    for (const auto& e : h->search(c.connection, c.text, c.limit)) got.push_back(e.sql);
    EXPECT_EQ(got, c.sqls) << c.name;
  }
}

TEST(History, SearchOverManyEntriesAgreesWithAPlainScan) {
  tavix_test::TempDir tmp;
  auto h = History::open(tmp.path() / "history.jsonl");
  // Past twice the 5000 kept, so the oldest texts go and their bytes are
  // dropped; statements end and start so
  // that "ab" + "cd" would match "abcd" across two of them.
  std::vector<HistoryEntry> kept;
  for (int i = 0; i < 12300; ++i) {
    // Neighbours such as 1 and 2 give a statement ending in `ab` followed by one starting with
    // `cd`. A search that ran over the border between them would find `abcd`, which no single
    // statement contains.
    HistoryEntry e =
        entry(i % 3 ? fmt::format("cd SELECT {} ab", i) : fmt::format("Cd Ümlaut {}", i), i % 5 ? "c1" : "c2");
    // Recording comes before the move below, since a moved-from entry would no longer hold its
    // texts.
    h->record(e, tavix_core::Driver::Mysql);
    kept.push_back(std::move(e));
  }
  // Leaves entries 7300 to 12299, the ones the history should still have after 12300 records.
  kept.erase(kept.begin(), kept.end() - 5000);
  const std::vector<std::pair<std::string, std::size_t>> searches = {
      {"abcd", 100}, {"ab", 7000}, {"ab", 300}, {"select 120", 50}, {"ümlaut 11", 7000}, {"cd", 1}, {"12", 7000}};
  for (const auto& conn : {std::optional<std::string>(), std::optional<std::string>("c2")}) {
    for (const auto& [text, limit] : searches) {
      std::vector<std::string> want;
      // The plain scan lower-cases both sides with the same function, so `ümlaut` finds `Ümlaut`
      // here too.
      const std::string needle = tavix_core::chars::unicode_lower(text);
      // Walks from newest to oldest and stops at the limit, because the order and the cut are
      // compared as well as the matches.
      for (auto it = kept.rbegin(); it != kept.rend() && want.size() < limit; ++it)
        if ((!conn || it->connection_id == *conn) &&
            tavix_core::chars::unicode_lower(it->sql).find(needle) != std::string::npos)
          want.push_back(it->sql);
      std::vector<std::string> got;
      for (const auto& e : h->search(conn, text, limit)) got.push_back(e.sql);
      EXPECT_EQ(got, want) << text << " " << limit << " " << conn.value_or("any");
    }
  }
}

TEST(History, ConcurrentRecordsKeepEveryLineWhole) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "history.jsonl";
  auto h = History::open(path);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    // The handle is captured by value, so each thread has its own copy of it, and `t * 1000 + i`
    // gives every statement a different number.
    threads.emplace_back([h, t] {
      for (int i = 0; i < 200; ++i)
        h->record(entry(fmt::format("SELECT {} -- {}", std::string(300, 'x'), t * 1000 + i)),
                  tavix_core::Driver::Mysql);
    });
  }
  for (auto& th : threads) th.join();
  // 8 threads with 200 entries each make 1600. Reading the file again must give the same number:
  // two lines mixed into each other would not parse and would lower it.
  EXPECT_EQ(h->revision(), 1600u);
  auto reread = History::open(path);
  EXPECT_EQ(reread->size(), 1600u);
}

TEST(History, SharedLivesInTheDataFolder) {
  // Comes before the first use of `SHARED` in this test, so that the data folder lies in the
  // temporary home.
  tavix_test::TempHome home;
  auto first = history::SHARED.get();
  EXPECT_EQ(first, history::SHARED.get());
  history::SHARED->record(entry("SELECT shared"), tavix_core::Driver::Mysql);
  const fs::path path = tavix_core::config::data_dir() / "history.jsonl";
  // Exactly one line is expected, so no other entry may reach this file through `SHARED`
  // beforehand.
  EXPECT_EQ(slurp(path), entry("SELECT shared").to_line() + "\n");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(path.parent_path()), 0700u);
}

}  // namespace

namespace {

TEST(History, ASpecialFileIsNeitherReadNorWritten) {
  tavix_test::with_each_special("history.jsonl", [](const fs::path& path, tavix_test::Special kind) {
    // `open` stands on the left of `||`, so it runs for every kind. For the huge file it only has
    // to return in time; for the others the history must also be empty.
    EXPECT_TRUE(tavix_test::reads_in_time(
        [&] { return History::open(path)->size() == 0 || kind == tavix_test::Special::Huge; }));
  });
}

}  // namespace
