/*
 * Checks a repeat rule from three sides: its label and problem text, its equality, and its JSON
 * form. The tables hold a rule beside the expected result, and a loop runs the same checks on each
 * row. Together they show that the layers differ in strictness: label() sorts and shortens, ==
 * compares fields as given, from_json() refuses wrong shapes but lets a value out of range
 * through, and problem() is what reports such a value.
 */
#include "tavix/backup/schedule/repeat.hpp"

#include <string>

#include <gtest/gtest.h>

#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"

namespace {

using namespace std::chrono_literals;
using tavix_core::backup::schedule::Repeat;
namespace tf = tavix_core::timefmt;

// Hands the days over as given, unsorted and with repeats, because several rows depend on exactly
// that. Day 0 is Monday: {4, 0, 2, 0} is labelled "Mon, Wed, Fri".
Repeat weekly(std::vector<std::uint32_t> days, std::chrono::nanoseconds t = 7h + 30min) {
  return Repeat{Repeat::Weekly{std::move(days), t}};
}

TEST(RepeatRules, LabelsAndProblems) {
  struct Case {
    const char* what;
    Repeat rule;
    const char* label;
    const char* problem;
  };
  // An empty problem text stands for a rule that is accepted. Label and problem are independent,
  // so a refused rule still needs a readable label: minute 75 gives "Hourly at :75" as well as its
  // problem.
  const Case kCases[] = {
      {"once with weekday, unpadded day and month name",
       Repeat{Repeat::Once{*tf::parse_local_date_time("2025-03-01T02:00:00")}}, "Once, Sat 1 Mar 2025 02:00", ""},
      {"a passed one-off has no problem", Repeat{Repeat::Once{*tf::parse_local_date_time("2001-12-24T23:59:59.5")}},
       "Once, Mon 24 Dec 2001 23:59", ""},
      {"hourly pads the minute", Repeat{Repeat::Hourly{5}}, "Hourly at :05", ""},
      {"hourly at minute zero", Repeat{Repeat::Hourly{0}}, "Hourly at :00", ""},
      {"hourly minute 75 is labelled and refused", Repeat{Repeat::Hourly{75}}, "Hourly at :75",
       "Minute must be 0\u201359"},
      {"daily drops the seconds", Repeat{Repeat::Daily{2h + 30s}}, "Daily at 02:00", ""},
      {"weekly sorted without repeats", weekly({4, 0, 2, 0}), "Mon, Wed, Fri at 07:30", ""},
      {"weekends", weekly({6, 5}), "Weekends at 07:30", ""},
      {"every day in any order with repeats", weekly({6, 0, 5, 1, 4, 2, 3, 3}), "Every day at 07:30", ""},
      {"weekdays", weekly({0, 1, 2, 3, 4}), "Weekdays at 07:30", ""},
      {"weekdays and a bad day are listed, not named", weekly({0, 1, 2, 3, 4, 9}), "Mon, Tue, Wed, Thu, Fri at 07:30",
       "Invalid weekday"},
      {"an empty week", weekly({}), " at 07:30", "Pick at least one weekday"},
      {"monthly on day 31", Repeat{Repeat::Monthly{31, 2h}}, "Monthly on day 31 at 02:00", ""},
      {"monthly on day 0", Repeat{Repeat::Monthly{0, 2h}}, "Monthly on day 0 at 02:00", "Day must be 1\u201331"},
      {"monthly on day 32", Repeat{Repeat::Monthly{32, 23h + 5min}}, "Monthly on day 32 at 23:05",
       "Day must be 1\u201331"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.rule.label(), c.label);
    EXPECT_EQ(c.rule.problem().value_or(""), c.problem);
  }
}

TEST(RepeatRules, EqualityComparesVariantAndFieldsInOrder) {
  struct Case {
    const char* what;
    Repeat a, b;
    bool equal;
  };
  // Equality is stricter than the label: {0, 2}, {2, 0} and {0, 2, 2} all name Monday and
  // Wednesday, yet none equals another. The store's anchor rule rests on this, as reordered
  // weekdays count as a changed rule there.
  const Case kCases[] = {
      {"same days in another order differ", weekly({0, 2}), weekly({2, 0}), false},
      {"same days, same order", weekly({0, 2, 2}), weekly({0, 2, 2}), true},
      {"a repeat makes a difference", weekly({0, 2}), weekly({0, 2, 2}), false},
      {"times to the nanosecond", Repeat{Repeat::Daily{2h}}, Repeat{Repeat::Daily{2h + 1ns}}, false},
      {"different variants", Repeat{Repeat::Daily{2h}}, Repeat{Repeat::Monthly{1, 2h}}, false},
      {"the default is daily at 02:00:00", Repeat{}, Repeat{Repeat::Daily{2h}}, true},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

TEST(RepeatRules, JsonTextsReadBackAndStrictReading) {
  struct Case {
    Repeat rule;
    const char* json;
  };
  // Minute 75, weekday 9 and day 0 must survive the round trip, so range errors stay with
  // problem(). Fractions come in groups of three digits: 250 ms is .250, 120 us is .000120 and 1
  // ns is .000000001.
  const Case kCases[] = {
      {Repeat{Repeat::Once{*tf::parse_local_date_time("2025-03-01T02:00:00.250")}},
       R"({"kind":"once","at":"2025-03-01T02:00:00.250"})"},
      {Repeat{Repeat::Hourly{75}}, R"({"kind":"hourly","minute":75})"},
      {Repeat{Repeat::Daily{2h + 30s}}, R"({"kind":"daily","time":"02:00:30"})"},
      {Repeat{Repeat::Daily{2h + 1ns}}, R"({"kind":"daily","time":"02:00:00.000000001"})"},
      {weekly({9, 0, 0}, 7h + 30min + 120us), R"({"kind":"weekly","days":[9,0,0],"time":"07:30:00.000120"})"},
      {Repeat{Repeat::Monthly{0, 23h}}, R"({"kind":"monthly","day":0,"time":"23:00:00"})"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(tavix_core::json::to_compact(c.rule.to_json()), c.json);
    auto back = Repeat::from_json(*tavix_core::json::parse(c.json));
    // Stops here on failure, since the next check dereferences the result.
    ASSERT_TRUE(back.ok()) << c.json << ": " << back.error().text();
    EXPECT_EQ(*back, c.rule) << c.json;
  }

  struct Read {
    const char* what;
    const char* json;
    bool ok;
  };
  // Each text is valid JSON, because the loop dereferences the parse result unchecked; a refusal
  // therefore comes from from_json(). 4294967296 is 2^32, one more than 32 bits hold, and must
  // fail instead of wrapping to 0.
  constexpr Read kReads[] = {
      {"kind after the keys, other variants' keys ignored", R"({"time":"02:00:00","minute":5,"kind":"daily"})", true},
      {"time without seconds' fraction digits beyond nine", R"({"kind":"daily","time":"02:00:00.1234567891"})", false},
      {"a short fraction", R"({"kind":"daily","time":"02:00:00.5"})", true},
      {"no kind", R"({"time":"02:00:00"})", false},
      {"kind in capitals", R"({"kind":"Daily","time":"02:00:00"})", false},
      {"daily without time", R"({"kind":"daily"})", false},
      {"weekly without days", R"({"kind":"weekly","time":"02:00:00"})", false},
      {"a negative minute", R"({"kind":"hourly","minute":-1})", false},
      {"a minute beyond 32 bits", R"({"kind":"hourly","minute":4294967296})", false},
      {"a fractional day", R"({"kind":"monthly","day":1.5,"time":"02:00:00"})", false},
      {"hour 24", R"({"kind":"daily","time":"24:00:00"})", false},
      {"an offset on a wall-clock time", R"({"kind":"once","at":"2025-03-01T02:00:00Z"})", false},
      {"a null time", R"({"kind":"daily","time":null})", false},
  };
  for (const Read& r : kReads) EXPECT_EQ(Repeat::from_json(*tavix_core::json::parse(r.json)).ok(), r.ok) << r.what;
}

}  // namespace
