// The schedule rows' summary cache: what it answers is always what a fresh
// summary says, across slots, days, the last run's age, a clock change and
// changes of the schedule, its running state and the zone.
#include "backup/row_summary.hpp"
#include "tavix/backup/schedule/due.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

namespace bk = tavix::backup;
namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
namespace ch = std::chrono;
using RS = tavix_core::backup::job::RunStatus;

// A wall clock time without a zone. It becomes an instant only through sch::resolve(), which is
// given the zone.
tf::LocalTime at(int y, unsigned m, unsigned d, int hh, int mm) {
  return tf::LocalTime(ch::local_days(ch::year(y) / m / d)) + ch::hours(hh) + ch::minutes(mm);
}

sch::Schedule schedule(const std::string& id, sch::Repeat rule, const tf::ZonedTime& anchor, const tf::Zone& zone) {
  sch::Schedule s = sch::Schedule::make_default(zone);
  s.id = id;
  s.name = id;
  s.connection_name = "Shop";
  s.repeat = std::move(rule);
  s.anchor = anchor;
  return s;
}

// Size and origin are fixed, so two last runs differ only in their time and status.
sch::LastRun last(const tf::ZonedTime& when, RS status) {
  sch::LastRun l;
  l.at = when;
  l.status = status;
  l.bytes = 1024;
  l.by = "app";
  return l;
}

// Walks through 36 hours and compares the cache with a summary made from scratch at every step. A
// text that the cache keeps too long fails at the first moment it is wrong.
TEST(RowSummaryCache, AnswersAsAFreshSummaryThroughTimeAndClockChanges) {
  const auto berlin = tf::Zone::named("Europe/Berlin");
  ASSERT_TRUE(berlin);
  const tf::Zone& zone = *berlin;
  // From the evening before the spring clock change, over a day and a half.
  const tf::ZonedTime start = *sch::resolve(at(2025, 3, 29, 20, 0), zone);
  const auto anchor = zone.at(start.at - ch::hours(1));
  // Berlin skips from 02:00 to 03:00 on 30 March 2025, so the daily 02:30 does not exist on the
  // night in the middle of the sweep.
  std::vector<sch::Schedule> rows = {
      schedule("daily", sch::Repeat{sch::Repeat::Daily{ch::hours(2) + ch::minutes(30)}}, anchor, zone),
      schedule("hourly", sch::Repeat{sch::Repeat::Hourly{15}}, anchor, zone),
      schedule("once", sch::Repeat{sch::Repeat::Once{at(2025, 3, 29, 23, 0)}}, anchor, zone),
      schedule("weekly", sch::Repeat{sch::Repeat::Weekly{{0, 6}, ch::hours(9)}}, anchor, zone),
      schedule("off", sch::Repeat{sch::Repeat::Daily{ch::hours(1)}}, anchor, zone),
  };
  // The last runs lie 50 seconds, 59 minutes and 23 hours back, just short of a minute, an hour
  // and a day, so their ages cross those limits soon after the start.
  rows[0].last = last(zone.at(start.at - ch::seconds(50)), RS::Succeeded);
  rows[1].last = last(zone.at(start.at - ch::minutes(59)), RS::Failed);
  // The single run is set for 23:00 and never recorded as done, so its two hours of catching up
  // end at 01:00, well inside the sweep.
  rows[2].catch_up_hours = 2;
  rows[4].enabled = false;
  rows[4].last = last(zone.at(start.at - ch::hours(23)), RS::Cancelled);

  bk::RowSummaries cache;
  std::vector<std::set<std::string>> seen(rows.size());
  const auto end = start.at + ch::hours(36);
  for (tf::Instant t = start.at; t < end;) {
    const tf::ZonedTime now = zone.at(t);
    // A step of 97 seconds is no multiple of a minute, so the samples drift through the seconds.
    // An earlier until shortens it: with one at t + 40 s the next sample is taken there. Those
    // within a second of t are ignored, so the loop always advances.
    tf::Instant next = t + ch::seconds(97);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bk::RowSummary fresh = bk::row_summary(rows[i], false, now, zone);
      ASSERT_EQ(cache.get(rows[i], false, now, zone), fresh.text) << rows[i].id << " at " << tf::rfc3339_utc(t);
      seen[i].insert(fresh.text);
      // Also exactly where a summary says it may change.
      if (fresh.until > t + ch::seconds(1)) next = std::min(next, fresh.until);
    }
    t = next;
  }
  // Each row went through several texts: the sweep crossed its changes.
  EXPECT_GE(seen[0].size(), 10u) << "just now, minutes, hours; next, due";
  EXPECT_GE(seen[1].size(), 20u) << "the hours' slots";
  EXPECT_GE(seen[2].size(), 3u) << "next, due, missed";
  EXPECT_GE(seen[3].size(), 2u) << "Sat 09:00, then today and tomorrow";
  EXPECT_GE(seen[4].size(), 2u) << "paused, the age of the last run";
}

// All cases share one cache, one id and one instant. Each starts from a new copy of base and
// differs from it in one thing at most, so the cache has to notice that one difference.
TEST(RowSummaryCache, ASummaryIsMadeAgainWhenWhatItDependsOnChanges) {
  const tf::Zone utc = tf::Zone::utc();
  const auto berlin = tf::Zone::named("Europe/Berlin");
  ASSERT_TRUE(berlin);
  // Noon in UTC is 14:00 in Berlin in June, so the case with another zone moves the clock past
  // 13:00 although no time passes.
  const tf::ZonedTime now = *sch::resolve(at(2025, 6, 2, 12, 0), utc);
  const auto base = schedule("a", sch::Repeat{sch::Repeat::Daily{ch::hours(13)}}, utc.at(now.at - ch::hours(1)), utc);
  struct Case {
    const char* what;
    void (*change)(sch::Schedule&);
    bool running;
    bool in_berlin;
  };
  const Case cases[] = {
      {"as it was", [](sch::Schedule&) {}, false, false},
      {"renamed connection", [](sch::Schedule& s) { s.connection_name = "Other"; }, false, false},
      {"another rule", [](sch::Schedule& s) { s.repeat = sch::Repeat{sch::Repeat::Hourly{5}}; }, false, false},
      {"switched off", [](sch::Schedule& s) { s.enabled = false; }, false, false},
      {"a last run", [](sch::Schedule& s) { s.last = last(s.anchor, RS::Failed); }, false, false},
      {"running", [](sch::Schedule&) {}, true, false},
      {"another zone", [](sch::Schedule&) {}, false, true},
      {"back as it was", [](sch::Schedule&) {}, false, false},
  };
  bk::RowSummaries cache;
  std::set<std::string> texts;
  for (const Case& c : cases) {
    sch::Schedule s = base;
    c.change(s);
    const tf::Zone& zone = c.in_berlin ? *berlin : utc;
    const tf::ZonedTime in_zone = zone.at(now.at);
    const std::string fresh = bk::row_summary(s, c.running, in_zone, zone).text;
    EXPECT_EQ(cache.get(s, c.running, in_zone, zone), fresh) << c.what;
    texts.insert(fresh);
  }
  // Eight cases give seven texts because the first and the last are the same. The last also shows
  // that the cache finds its way back after the zone changed.
  EXPECT_EQ(texts.size(), 7u) << "every change but the last shows another text";
}

}  // namespace
