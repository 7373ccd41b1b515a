/*
 * Pins down the text form of the schedules file: what is written, what is read back, and what is
 * refused. Schedules go through schedules_text() and are compared with exact text, then through
 * parse_schedules(), which puts times into the zone it is given while keeping their instants.
 * Other tests feed hand-written JSON to separate keys that may be missing or null from faults that
 * make the whole text fail. Times equal as instants can differ in offset, so offsets are checked
 * on their own.
 */
#include "tavix/backup/schedule/schedule.hpp"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tavix/backup/folders.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;
using tavix_core::backup::job::RunStatus;
using tavix_core::backup::schedule::LastRun;
using tavix_core::backup::schedule::Repeat;
using tavix_core::backup::schedule::Schedule;
namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
namespace types = tavix_core::backup::types;

// Berlin has a different offset in winter (+01:00) and summer (+02:00), so a wrong or fixed offset
// shows up in the tests. It is looked up during static initialisation and dereferenced unchecked,
// so the zone must be known on the machine running the tests.
const tf::Zone kBerlin = *tf::Zone::named("Europe/Berlin");

// The text fixes the instant and the zone decides the offset shown: 05:06:07.5Z in March, placed
// in Berlin, is 06:06:07.5+01:00. The text must be valid, as the parse result is not checked.
tf::ZonedTime at(const tf::Zone& z, const char* text) { return z.at(*tf::parse_rfc3339(text)); }

// Differs from the plain second record of the golden text in most fields, so a field lost in
// writing or reading does not pass as its default.
Schedule full_record() {
  Schedule s = Schedule::make_default(kBerlin);
  s.id = "0b6f5c1e-2a3d-4e5f-8a9b-0c1d2e3f4a5b";
  s.name = "Nightly \"shop\" \u00fcber";
  s.enabled = false;
  s.connection_id = "c-1";
  s.connection_name = "Shop DB";
  s.scope = types::Scope::of_tables("shop", {"orders", "items"});
  s.folder = "/srv/backups/shop";
  s.options.threads = 4;
  s.options.level = -3;
  s.options.compression = types::Compression::Gzip;
  s.options.include_tables = {"shop.orders"};
  // Friday before Monday, because the file must keep the order given and not the sorted order of
  // the label.
  s.repeat = Repeat{Repeat::Weekly{{4, 0}, 7h + 30min + 500ms}};
  s.keep_last = 7;
  s.catch_up_hours = 12;
  s.anchor = at(kBerlin, "2025-07-01T10:00:00.123456789+02:00");
  s.created_at = at(tf::Zone::utc(), "2025-01-02T03:04:05Z");
  // The values are positional: the two nullopt next to "r-9" are message and path, which the file
  // shows as null. The byte count is larger than 32 bits can hold, so a narrowing conversion would
  // be noticed.
  s.last = LastRun{at(kBerlin, "2025-07-01T10:00:00.123456789+02:00"),
                   RunStatus::Failed,
                   std::nullopt,
                   "r-9",
                   std::nullopt,
                   1234567890123ull,
                   "background"};
  return s;
}

// Compared as a whole, so key order, two-space indentation and the missing final newline are part
// of the format. In this raw literal the backslashes before the quotes are real characters of the
// file, while the umlaut stands unescaped.
constexpr const char* kGolden = R"({
  "schedules": [
    {
      "id": "0b6f5c1e-2a3d-4e5f-8a9b-0c1d2e3f4a5b",
      "name": "Nightly \"shop\" über",
      "enabled": false,
      "connection_id": "c-1",
      "connection_name": "Shop DB",
      "scope": {
        "kind": "tables",
        "schema": "shop",
        "tables": [
          "orders",
          "items"
        ]
      },
      "folder": "/srv/backups/shop",
      "options": {
        "threads": 4,
        "bytes_per_chunk": "64M",
        "compression": "gzip",
        "level": -3,
        "consistent": true,
        "skip_consistency_checks": false,
        "checksum": true,
        "users": true,
        "routines": true,
        "events": true,
        "triggers": true,
        "content": "all",
        "include_tables": [
          "shop.orders"
        ],
        "exclude_tables": [],
        "exclude_schemas": [],
        "max_rate": "",
        "full_verify": false
      },
      "repeat": {
        "kind": "weekly",
        "days": [
          4,
          0
        ],
        "time": "07:30:00.500"
      },
      "keep_last": 7,
      "catch_up_hours": 12,
      "anchor": "2025-07-01T10:00:00.123456789+02:00",
      "created_at": "2025-01-02T04:04:05+01:00",
      "last": {
        "at": "2025-07-01T10:00:00.123456789+02:00",
        "status": "failed",
        "message": null,
        "record_id": "r-9",
        "path": null,
        "bytes": 1234567890123,
        "by": "background"
      }
    },
    {
      "id": "x",
      "name": "",
      "enabled": true,
      "connection_id": "",
      "connection_name": "",
      "scope": {
        "kind": "instance"
      },
      "folder": "/b",
      "options": {
        "threads": 0,
        "bytes_per_chunk": "64M",
        "compression": "zstd",
        "level": null,
        "consistent": true,
        "skip_consistency_checks": false,
        "checksum": true,
        "users": true,
        "routines": true,
        "events": true,
        "triggers": true,
        "content": "all",
        "include_tables": [],
        "exclude_tables": [],
        "exclude_schemas": [],
        "max_rate": "",
        "full_verify": false
      },
      "repeat": {
        "kind": "daily",
        "time": "02:00:00"
      },
      "keep_last": null,
      "catch_up_hours": 24,
      "anchor": "2025-03-04T05:06:07Z",
      "created_at": "2025-03-04T05:06:07Z",
      "last": null
    }
  ]
})";

TEST(ScheduleFile, GoldenTextRoundTripsToTheNanosecond) {
  Schedule plain = Schedule::make_default(tf::Zone::utc());
  plain.id = "x";
  plain.folder = "/b";
  // Fixed times, so the golden text can spell them out.
  plain.anchor = plain.created_at = at(tf::Zone::utc(), "2025-03-04T05:06:07Z");
  // Re-read into Berlin, the created_at of the first record shows Berlin's winter offset.
  std::vector<Schedule> list = {full_record(), plain};
  // Needed for the golden text, not for equality: 03:04:05Z is written as 04:04:05+01:00 once the
  // value is in Berlin.
  list[0].created_at = kBerlin.at(list[0].created_at.at);
  auto text = sch::schedules_text(list);
  ASSERT_TRUE(text.ok()) << text.error().text();
  EXPECT_EQ(*text, kGolden);

  auto back = sch::parse_schedules(*text, kBerlin);
  ASSERT_TRUE(back.ok()) << back.error().text();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0], list[0]);
  // Comparing the records does not cover the offset, as the UTC check below shows by matching
  // across offsets. July in Berlin is +02:00.
  EXPECT_EQ((*back)[0].anchor.offset, 2h);
  // The remainder after whole seconds must hold all nine digits; a clock type with a coarser tick
  // would lose some.
  EXPECT_EQ((*back)[0].anchor.at.time_since_epoch().count() % 1000000000, 123456789);
  // The UTC record reads into Berlin as the same instants, now at +01:00.
  EXPECT_EQ((*back)[1].anchor, plain.anchor);
  EXPECT_EQ((*back)[1].anchor.offset, 1h);
  EXPECT_EQ(tf::rfc3339((*back)[1].anchor, tf::Fraction::AsNeeded, tf::ZeroOffset::Z), "2025-03-04T06:06:07+01:00");
}

// A missing list and an empty one both read as no schedules. Unknown keys beside the list and
// white space around the object are accepted, whereas other trailing text is a fault, as a later
// test shows.
TEST(ScheduleFile, EmptyListsAndTheEmptyObject) {
  EXPECT_EQ(*sch::schedules_text({}), "{\n  \"schedules\": []\n}");
  for (const char* text : {"{}", "{\"schedules\": []}", " {\"schedules\":[], \"future\": 1}\n\t "}) {
    auto list = sch::parse_schedules(text);
    ASSERT_TRUE(list.ok()) << text;
    EXPECT_TRUE(list->empty()) << text;
  }
}

TEST(ScheduleFile, ARecordWithOnlyAnIdTakesTheDefaults) {
  // Must exist before the parsing, because the default folder is expected below this temporary
  // home.
  tavix_test::TempHome home;
  // The default anchor comes from the clock, so the two readings around the call give the range it
  // has to fall in.
  const tf::Instant before = tf::now();
  auto list = sch::parse_schedules(R"({"schedules": [{"id": "only"}, {"future_key": {"x": [1]}}]})", kBerlin);
  const tf::Instant after = tf::now();
  ASSERT_TRUE(list.ok()) << list.error().text();
  ASSERT_EQ(list->size(), 2u);
  const Schedule& s = (*list)[0];
  EXPECT_EQ(s.id, "only");
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.repeat, Repeat{Repeat::Daily{2h}});
  EXPECT_EQ(s.catch_up_hours, 24u);
  EXPECT_FALSE(s.keep_last);
  EXPECT_EQ(s.scope, types::Scope::instance());
  EXPECT_EQ(s.folder, tavix_core::backup::default_folder());
  EXPECT_EQ(s.folder, home.path() / "Documents" / "Tavix Backups");
  EXPECT_EQ(s.options, types::DumpOptions{});
  EXPECT_FALSE(s.last);
  // One instant has to serve for both fields; two separate clock readings could differ by
  // nanoseconds.
  EXPECT_EQ(s.anchor, s.created_at);
  EXPECT_GE(s.anchor.at, before);
  EXPECT_LE(s.anchor.at, after);
  EXPECT_EQ(s.anchor.offset, kBerlin.at(s.anchor.at).offset);
  // Without an id, each reading makes another one.
  auto again = sch::parse_schedules(R"({"schedules": [{"future_key": 1}]})");
  // 36 is the length of an id in the form full_record() uses: 32 hex digits and 4 hyphens. Two
  // readings of a record without an id must not agree on one, so such a record has no lasting
  // identity until it is written.
  EXPECT_EQ((*list)[1].id.size(), 36u);
  EXPECT_NE((*list)[1].id, (*again)[0].id);
}

// Leaves out message, record_id, path and bytes, which may be missing; at, status and by may not,
// as the fault table below shows. The keys are also out of the written order, which must not
// matter.
TEST(ScheduleFile, LastRunReadsOptionalKeysAsNull) {
  auto list = sch::parse_schedules(
      R"({"schedules": [{"last": {"by": "app", "status": "running", "at": "2025-03-04T05:06:07Z"}}]})",
      tf::Zone::utc());
  ASSERT_TRUE(list.ok()) << list.error().text();
  const LastRun& l = *(*list)[0].last;
  EXPECT_EQ(l.status, RunStatus::Running);
  EXPECT_EQ(l.by, "app");
  EXPECT_FALSE(l.message);
  EXPECT_FALSE(l.bytes);
  // A null is allowed for the whole last run and for keep_last, where it means no value. It is
  // refused for name and catch_up_hours.
  auto null_last = sch::parse_schedules(R"({"schedules": [{"last": null, "keep_last": null}]})");
  ASSERT_TRUE(null_last.ok());
  EXPECT_FALSE((*null_last)[0].last);
}

// Parsing is all or nothing: one bad record fails the whole text. Saving the good records beside a
// bad one is left to the store's own reading.
TEST(ScheduleFile, EachFaultMakesTheWholeFileUnreadable) {
  struct Case {
    const char* what;
    const char* text;
  };
  // Only failure is checked, not its reason, so a row should hold a single fault. The last run
  // without by, for example, has a valid time and status; a second mistake there would hide a lost
  // check.
  constexpr Case kCases[] = {
      {"not JSON", "schedules"},
      {"trailing text", R"({"schedules": []} x)"},
      {"a key twice", R"({"schedules": [{"id": "a", "id": "b"}]})"},
      {"a null name", R"({"schedules": [{"name": null}]})"},
      {"schedules not a list", R"({"schedules": {}})"},
      {"a record not an object", R"({"schedules": [1]})"},
      {"enabled as text", R"({"schedules": [{"enabled": "yes"}]})"},
      {"negative keep_last", R"({"schedules": [{"keep_last": -1}]})"},
      {"catch_up_hours beyond 32 bits", R"({"schedules": [{"catch_up_hours": 4294967296}]})"},
      {"null catch_up_hours", R"({"schedules": [{"catch_up_hours": null}]})"},
      {"an anchor without offset", R"({"schedules": [{"anchor": "2025-03-04T05:06:07"}]})"},
      {"an unknown scope kind", R"({"schedules": [{"scope": {"kind": "cluster"}}]})"},
      {"an unknown repeat kind", R"({"schedules": [{"repeat": {"kind": "yearly"}}]})"},
      {"a repeat without kind", R"({"schedules": [{"repeat": {"time": "02:00:00"}}]})"},
      {"a daily rule without time", R"({"schedules": [{"repeat": {"kind": "daily"}}]})"},
      {"an unknown compression", R"({"schedules": [{"options": {"compression": "lz4"}}]})"},
      {"a last run without by", R"({"schedules": [{"last": {"at": "2025-03-04T05:06:07Z", "status": "failed"}}]})"},
      {"a last run without at", R"({"schedules": [{"last": {"by": "app", "status": "failed"}}]})"},
      {"a last run without status", R"({"schedules": [{"last": {"by": "app", "at": "2025-03-04T05:06:07Z"}}]})"},
      {"an unknown status",
       R"({"schedules": [{"last": {"by": "app", "status": "done", "at": "2025-03-04T05:06:07Z"}}]})"},
      {"bytes as text",
       R"({"schedules": [{"last": {"by": "app", "status": "failed", "at": "2025-03-04T05:06:07Z", "bytes": "1"}}]})"},
  };
  for (const Case& c : kCases) EXPECT_FALSE(sch::parse_schedules(c.text).ok()) << c.what;
}

TEST(ScheduleFile, AFolderThatIsNotUtf8CannotBeWritten) {
  Schedule s = Schedule::make_default();
  // The bytes 0xff and 0xfe never occur in UTF-8, yet a POSIX path may contain them. JSON text
  // cannot carry them, so writing has to report an error instead of producing a file that reads
  // back differently.
  s.folder = std::string("/b/\xff\xfe");
  auto text = sch::schedules_text({s});
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().text().find("isn't valid UTF-8"), std::string::npos) << text.error().text();
}

// Z or a numeric offset follows from the value's own offset, not from a setting. Half a second is
// padded to .500 in both forms.
TEST(ScheduleFile, ZeroOffsetIsWrittenAsZ) {
  Schedule s = Schedule::make_default(tf::Zone::utc());
  s.anchor = at(tf::Zone::utc(), "2025-03-04T05:06:07.5Z");
  auto text = *sch::schedules_text({s});
  EXPECT_NE(text.find(R"("anchor": "2025-03-04T05:06:07.500Z")"), std::string::npos) << text;
  s.anchor = at(kBerlin, "2025-03-04T05:06:07.5Z");
  text = *sch::schedules_text({s});
  EXPECT_NE(text.find(R"("anchor": "2025-03-04T06:06:07.500+01:00")"), std::string::npos) << text;
}

}  // namespace
