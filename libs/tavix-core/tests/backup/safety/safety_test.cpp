// The restore safety rules over whole inputs, and the names they judge or propose.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tavix/backup/safety.hpp"

namespace {

namespace safety = tavix_core::backup::safety;
using safety::PreflightState;
using safety::SafetyInput;
using tavix_core::backup::types::RestoreMode;
using tavix_core::config::Environment;

// The neutral starting point: evaluated unchanged it yields no blockers, no notes and nothing to
// type, so whatever a case reports comes from its own change. Fields not set here keep the
// defaults of SafetyInput, which the Keep cases rely on for the mode.
SafetyInput base() {
  SafetyInput in;
  // Preflight has finished with zero blocking problems. Any other state would add its own blocker
  // or note to every case.
  in.preflight_state = PreflightState::done(0);
  // Doubles as the text to type when the target is protected, so the unlock cases expect exactly
  // this spelling.
  in.connection_name = "Shop live";
  // Target and dumped schema share a name, yet that alone gives no warning about the source:
  // same_server must be set as well.
  in.dump_schemas = {"shop"};
  in.targets = {"shop"};
  return in;
}

// Runs evaluate once per row and compares blockers and notes as whole lists, so wording, count and
// order are all pinned. A message changed in the rules has to be changed here too.
TEST(RestoreSafety, EvaluateOverTheRules) {
  struct Case {
    const char* what;
    // Edits a fresh base() in place, so a row states only what differs from a restore that passes.
    std::function<void(SafetyInput&)> change;
    std::vector<std::string> blockers, notes;
    // confirm is the text to type before loading over existing databases, unlock the one for a
    // protected connection. No value means nothing is asked. The two are independent: a Merge over
    // "shop" asks for the database name but has no unlock text.
    std::optional<std::string> confirm, unlock;
    // unlocked is true only when a name was required and typed, so it stays false for unprotected
    // targets and for dry runs, which may still pass.
    bool unlocked = false, overwrites = false;
  };
  // Shared by the Keep case with one existing database and by the last row, which combines several
  // blockers.
  const std::string keep_exists =
      "shop already exists on the target. Pick a new name, or choose Merge or Replace and confirm.";
  // The rows show two ways of comparing names. Typed text is trimmed but must match in letter
  // case: "  Shop live " unlocks, "shop live" does not. Existing databases are matched without
  // regard to case, so "SHOP" on the server collides with the target "shop". A dry run asks for
  // neither text, even on Production or over an existing database.
  const std::vector<Case> cases = {
      {"a new database passes", [](SafetyInput&) {}, {}, {}, {}, {}, false, false},
      {"a dotted name is refused",
       [](SafetyInput& in) { in.targets = {"shop.v2"}; },
       {"\u201cshop.v2\u201d is not a valid database name (1\u201364 characters, no / \\ or .)."},
       {},
       {},
       {},
       false,
       false},
      {"no targets: one blocker for the names step",
       [](SafetyInput& in) { in.targets = {}; },
       {"Nothing to restore: the dump has no databases selected."},
       {},
       {},
       {},
       false,
       false},
      {"an incomplete dump needs the override",
       [](SafetyInput& in) { in.dump_ok = false; },
       {"The dump is incomplete (unfinished or failed verification). Restoring it needs the explicit override."},
       {},
       {},
       {},
       false,
       false},
      {"an incomplete dump with the override is a note",
       [](SafetyInput& in) { in.dump_ok = false, in.allow_incomplete = true; },
       {},
       {"Restoring an incomplete dump: some tables or rows may be missing."},
       {},
       {},
       false,
       false},
      {"Production without the typed name",
       [](SafetyInput& in) { in.environment = Environment::Production; },
       {"The target is a Production connection. Type its name to unlock restoring into it."},
       {},
       {},
       "Shop live",
       false,
       false},
      {"Production typed in other letter case stays locked",
       [](SafetyInput& in) { in.environment = Environment::Production, in.unlock_text = "shop live"; },
       {"The target is a Production connection. Type its name to unlock restoring into it."},
       {},
       {},
       "Shop live",
       false,
       false},
      {"Production typed with blanks around unlocks",
       [](SafetyInput& in) { in.environment = Environment::Production, in.unlock_text = "  Shop live "; },
       {},
       {},
       {},
       "Shop live",
       true,
       false},
      {"read-only Production names both",
       [](SafetyInput& in) { in.environment = Environment::Production, in.read_only = true; },
       {"The target is a read-only Production connection. Type its name to unlock restoring into it."},
       {},
       {},
       "Shop live",
       false,
       false},
      {"read-only only",
       [](SafetyInput& in) { in.read_only = true; },
       {"The target is a read-only connection. Type its name to unlock restoring into it."},
       {},
       {},
       "Shop live",
       false,
       false},
      {"an unnamed protected connection can never be unlocked",
       [](SafetyInput& in) { in.read_only = true, in.connection_name = " ", in.unlock_text = ""; },
       {"The target is a read-only connection. Type its name to unlock restoring into it."},
       {},
       {},
       "",
       false,
       false},
      {"a dry run needs no unlocking",
       [](SafetyInput& in) { in.environment = Environment::Production, in.dry_run = true; },
       {},
       {},
       {},
       {},
       false,
       false},
      {"Keep over a database in other letter case",
       [](SafetyInput& in) { in.server_names = {"SHOP"}; },
       {keep_exists},
       {},
       {},
       {},
       false,
       false},
      {"Keep over two existing databases",
       [](SafetyInput& in) {
         // Two collisions share one blocker, with the names joined by a comma and the verb in the
         // plural.
         in.targets = {"a", "b"}, in.server_names = {"a", "b"};
       },
       {"a, b already exist on the target. Pick a new name, or choose Merge or Replace and confirm."},
       {},
       {},
       {},
       false,
       false},
      {"Keep resuming an interrupted restore",
       [](SafetyInput& in) { in.server_names = {"shop"}, in.resumable = true; },
       {},
       {"Resuming the interrupted restore into shop: chunks already loaded are kept, the rest is loaded."},
       {},
       {},
       false,
       false},
      {"Replace over two databases without the typed names",
       [](SafetyInput& in) {
         // The server lists b before a, but the text to type is "a, b": it follows the order of
         // targets, so the server's listing order can't change it.
         in.targets = {"a", "b"}, in.server_names = {"b", "a"}, in.mode = RestoreMode::Replace;
       },
       {"Type \u201ca, b\u201d to confirm restoring over the existing databases."},
       {"Replace DROPS a, b before loading. Everything in them is lost."},
       "a, b",
       {},
       false,
       false},
      {"Replace confirmed with blanks around",
       [](SafetyInput& in) {
         // Typing the text removes the blocker only. The note about dropping the databases stays,
         // and confirm still carries the expected text.
         in.targets = {"a", "b"}, in.server_names = {"a", "b"}, in.mode = RestoreMode::Replace,
         in.confirm_text = " a, b ";
       },
       {},
       {"Replace DROPS a, b before loading. Everything in them is lost."},
       "a, b",
       {},
       false,
       false},
      {"Merge over one database",
       [](SafetyInput& in) { in.server_names = {"shop"}, in.mode = RestoreMode::Merge; },
       {"Type \u201cshop\u201d to confirm restoring over the existing database."},
       {"Merge loads into shop; tables that already exist are skipped, not updated."},
       "shop",
       {},
       false,
       false},
      {"a dry run over an existing database adds nothing",
       [](SafetyInput& in) { in.server_names = {"shop"}, in.dry_run = true; },
       {},
       {},
       {},
       {},
       false,
       false},
      {"same server over the source: the warning comes first",
       [](SafetyInput& in) {
         // The target "shop" is also a dumped schema and the server is the same, which sets
         // overwrites_source. Every condition is met, so nothing blocks and three notes remain in
         // rule order: source warning, incomplete dump, then Merge.
         in.server_names = {"shop"}, in.mode = RestoreMode::Merge, in.confirm_text = "shop", in.same_server = true,
         in.dump_ok = false, in.allow_incomplete = true;
       },
       {},
       {"This is the server the dump was taken from, and shop is the original database. Restoring overwrites live "
        "data with the backup's older copy.",
        "Restoring an incomplete dump: some tables or rows may be missing.",
        "Merge loads into shop; tables that already exist are skipped, not updated."},
       "shop",
       {},
       false,
       true},
      {"same server under a new name is safe",
       [](SafetyInput& in) { in.same_server = true, in.targets = {"shop_copy"}; },
       {},
       {"The dump came from this same server. Restoring under a new name is safe."},
       {},
       {},
       false,
       false},
      {"preflight not run",
       [](SafetyInput& in) { in.preflight_state = PreflightState::not_run(); },
       {"Run the preflight checks first."},
       {},
       {},
       {},
       false,
       false},
      {"preflight running",
       [](SafetyInput& in) { in.preflight_state = PreflightState::running(); },
       {"Preflight checks are running\u2026"},
       {},
       {},
       {},
       false,
       false},
      {"one blocking problem",
       [](SafetyInput& in) { in.preflight_state = PreflightState::done(1); },
       {"Preflight found 1 blocking problem. Fix it or override."},
       {},
       {},
       {},
       false,
       false},
      {"two blocking problems overridden",
       [](SafetyInput& in) { in.preflight_state = PreflightState::done(2), in.override_blocking = true; },
       {},
       {"Preflight overridden with 2 blocking problems."},
       {},
       {},
       false,
       false},
      {"blockers keep the rules' order",
       [](SafetyInput& in) {
         // Five rules fail together, and none hides another. The order is names, dump, protected
         // connection, existing databases, preflight. Each message names only its own offender:
         // "x/y" is the invalid name, "shop" the existing one. Keep offers no text to type, so
         // confirm stays empty while unlock is still given.
         in.targets = {"shop", "x/y"}, in.server_names = {"shop"}, in.read_only = true, in.dump_ok = false,
         in.preflight_state = PreflightState::done(3);
       },
       {"\u201cx/y\u201d is not a valid database name (1\u201364 characters, no / \\ or .).",
        "The dump is incomplete (unfinished or failed verification). Restoring it needs the explicit override.",
        "The target is a read-only connection. Type its name to unlock restoring into it.", keep_exists,
        "Preflight found 3 blocking problems. Fix them or override."},
       {},
       {},
       "Shop live",
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row so that one row's change can't leak into the next.
    SafetyInput in = base();
    c.change(in);
    const auto v = safety::evaluate(in);
    EXPECT_EQ(v.blockers, c.blockers);
    EXPECT_EQ(v.notes, c.notes);
    EXPECT_EQ(v.confirm, c.confirm);
    EXPECT_EQ(v.unlock, c.unlock);
    EXPECT_EQ(v.unlocked, c.unlocked);
    EXPECT_EQ(v.overwrites_source, c.overwrites);
    // Only blockers decide whether the restore may go ahead; notes never do.
    EXPECT_EQ(v.ok, c.blockers.empty());
    // Works out the expected confirmed flag instead of storing it in each row. Only the blocker
    // asking for the database names starts with "Type "; the one for a protected connection starts
    // with "The target is" and doesn't count.
    const bool typed =
        std::none_of(c.blockers.begin(), c.blockers.end(), [](const std::string& b) { return b.starts_with("Type "); });
    // The has_value() part matters where nothing was asked: a new database has no "Type " blocker,
    // yet confirmed must be false.
    EXPECT_EQ(v.confirmed, c.confirm.has_value() && typed);
  }
}

TEST(RestoreSafety, ValidName) {
  std::string wide;
  // Builds 64 two-byte characters, 128 bytes in UTF-8. Its acceptance shows that the limit counts
  // characters, and one more "e" makes 65 and is refused.
  for (int i = 0; i < 64; ++i) wide += "\u00e9";
  // Blanks are allowed inside a name but not at its ends. The last entry passes an explicit length
  // of 3, because a plain literal would stop at the zero byte and test the valid name "a".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"shop", true},
      {"my shop", true},
      {wide, true},
      {wide + "e", false},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {" shop", false},
      {"shop\t", false},
      {"a/b", false},
      {"a\\b", false},
      {"a.b", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(safety::valid_name(name), ok) << name;
}

TEST(RestoreSafety, SuggestedNameIsFreeAndFits) {
  // Long enough to be cut. The suffix "_restored_20250301" takes 18 of the 64 characters and three
  // more are kept for a counter up to "_99", which leaves 43 for the base even when no counter is
  // used.
  const std::string base70(70, 'n');
  std::vector<std::string> crowded;
  // Takes the counters 2 to 120, each on the base length that goes with it: 43 characters up to
  // 99, then 42, since "_100" is one character longer than "_99".
  for (int i = 2; i <= 120; ++i)
    crowded.push_back(std::string(i < 100 ? 43 : 42, 'n') + "_restored_20250301_" + std::to_string(i));
  // The name without a counter has to be taken as well, or it would be returned at once.
  crowded.push_back(std::string(43, 'n') + "_restored_20250301");
  struct Case {
    const char* what;
    std::string base;
    std::vector<std::string> server;
    std::string want;
  };
  // Taken names are compared without regard to case, so the upper-case entry ending in _2 pushes
  // the second row on to _3. In the last row 121 is the first counter that crowded leaves free.
  const std::vector<Case> cases = {
      {"free at once", "shop", {}, "shop_restored_20250301"},
      {"numbered past taken names in any case",
       "shop",
       {"shop_restored_20250301", "SHOP_RESTORED_20250301_2"},
       "shop_restored_20250301_3"},
      {"a 70-character base is cut to 43", base70, {}, std::string(43, 'n') + "_restored_20250301"},
      {"the counter at 121 still fits 64", base70, crowded, std::string(42, 'n') + "_restored_20250301_121"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = safety::suggested_name(c.base, c.server, "20250301");
    EXPECT_EQ(got, c.want);
    // Ties the two functions together: a proposed name must pass the same check that evaluate
    // applies to targets, the length limit included.
    EXPECT_TRUE(safety::valid_name(got));
  }
  // The counter at 100: the base gives up one more character.
  std::vector<std::string> to99 = {std::string(43, 'n') + "_restored_20250301"};
  // Takes every name up to the last two-digit counter, so the search must step to 100 and shorten
  // the base in the same move.
  for (int i = 2; i <= 99; ++i) to99.push_back(std::string(43, 'n') + "_restored_20250301_" + std::to_string(i));
  const std::string hundred = safety::suggested_name(base70, to99, "20250301");
  EXPECT_EQ(hundred, std::string(42, 'n') + "_restored_20250301_100");
  // 42 for the base, 18 for the suffix and 4 for "_100" give exactly 64. With 43 the name would be
  // 65 long and refused.
  EXPECT_EQ(hundred.size(), 64u);
}

TEST(RestoreSafety, FirstCharsCountsCharacters) {
  // The accented letter takes two bytes in UTF-8, so two characters are three bytes here. Counting
  // bytes would return the first letter alone.
  EXPECT_EQ(safety::first_chars("\u00e9t\u00e9", 2), "\u00e9t");
  // A count beyond the end returns the whole text.
  EXPECT_EQ(safety::first_chars("ab", 5), "ab");
  EXPECT_EQ(safety::first_chars("ab", 0), "");
}

}  // namespace
