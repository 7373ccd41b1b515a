/*
 * Runs the saved query store against real files in temporary folders. Reads such as list and get
 * first look at the file's modification time and reload when it has moved, while a change goes to
 * the file and raises the revision. Several stores, in one process or in two, work on the same
 * path and meet only through that file and the lock file beside it, whose count goes up with each
 * write. Most tests therefore compare three things after a step: what the store holds, its
 * revision and the bytes on disk.
 */
#include "tavix/saved/saved_store.hpp"

#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/saved/file_lock.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "test_support.hpp"

namespace saved = tavix_core::saved;
namespace fs = std::filesystem;
using saved::SavedFile;
using saved::SavedQuery;
using saved::SavedStore;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Overwrites the file in place, so an existing file keeps its inode, unlike one replaced by a
// rename. The stream closes within the statement, so the bytes are in the file when this returns.
void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary | std::ios::trunc) << text; }

// Fixed SQL and times keep the text of a file built from these queries the same on every run.
SavedQuery query(std::string id, std::string name, std::string folder = "") {
  SavedQuery q;
  q.id = std::move(id);
  q.name = std::move(name);
  q.sql = "SELECT 1";
  q.folder = std::move(folder);
  q.created = "2020-01-01T00:00:00+00:00";
  q.updated = q.created;
  return q;
}

// Builds the text with the same writer that the tests compare against, at version 1, so a file
// laid down by hand has the layout of a stored one.
std::string file_of(std::vector<SavedQuery> queries, std::vector<std::string> folders = {}) {
  SavedFile f;
  f.version = 1;
  f.queries = std::move(queries);
  f.folders = std::move(folders);
  return saved::saved_file_text(f);
}

std::vector<std::string> names(const std::vector<SavedQuery>& qs) {
  std::vector<std::string> out;
  out.reserve(qs.size());
  for (const auto& q : qs) out.push_back(q.name);
  return out;
}

// Sets access and modification time alike. ASSERT_EQ leaves only this helper on failure; the
// calling test is marked as failed but goes on.
void set_mtime(const fs::path& p, std::timespec t) {
  const std::timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// The revision starts at 1 even with no file to read, and looking for the missing file again does
// not raise it. Neither opening nor reading may create the file.
TEST(SavedStore, MissingFileStartsEmptyAndCreatesNothing) {
  tavix_test::TempDir tmp;
  auto store = SavedStore::open_at(tmp.path() / "saved_queries.json");
  EXPECT_EQ(store->revision(), 1u);
  store->sync();
  EXPECT_EQ(store->revision(), 1u);
  EXPECT_EQ(store->content(), SavedFile{});
  EXPECT_TRUE(store->list().empty());
  EXPECT_FALSE(store->get("x"));
  EXPECT_FALSE(fs::exists(tmp.path() / "saved_queries.json"));
}

TEST(SavedStore, SyncFollowsTheModificationTimeToTheNanosecond) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  spit(path, file_of({query("a", "First")}));
  // Set before opening, so this is the time the store remembers. The test needs a file system that
  // keeps nanoseconds, or 500 and 501 could turn into the same time.
  set_mtime(path, {1'700'000'000, 500});
  auto store = SavedStore::open_at(path);
  ASSERT_EQ(names(store->list()), std::vector<std::string>{"First"});

  // New content under the very same time is not noticed.
  spit(path, file_of({query("a", "Second")}));
  // "Second" is a byte longer than "First", so the file's size has changed as well. Reads still
  // keep the old content, as they go by the time alone.
  set_mtime(path, {1'700'000'000, 500});
  EXPECT_EQ(store->get("a")->name, "First");
  EXPECT_EQ(store->revision(), 1u);

  // One nanosecond later it is.
  set_mtime(path, {1'700'000'000, 501});
  EXPECT_EQ(store->get("a")->name, "Second");
  EXPECT_EQ(store->revision(), 2u);

  // A touch alone reloads too, and only once.
  set_mtime(path, {1'700'000'001, 501});
  // The first call sees the new time and reloads, which takes the revision from 2 to 3. The second
  // finds the time it has just remembered and does nothing.
  store->sync();
  store->sync();
  EXPECT_EQ(store->revision(), 3u);
  EXPECT_EQ(store->get("a")->name, "Second");

  // A file that disappears changes nothing in memory.
  fs::remove(path);
  EXPECT_EQ(names(store->list()), std::vector<std::string>{"Second"});
  EXPECT_EQ(store->revision(), 3u);
}

TEST(SavedStore, AnotherProcessRewritingTheFileIsSeenOnce) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  auto store = SavedStore::open_at(path);
  ASSERT_TRUE(store->upsert(query("mine", "Mine")).ok());
  const auto before = store->revision();

  // The child opens a store of its own on the path, so the two processes share nothing but the
  // files.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto other = SavedStore::open_at(path);
    // The size check shows that the child found "Mine" on disk before it added its own query.
    bool ok = other->list().size() == 1 && other->upsert(query("theirs", "Theirs")).ok();
    // Leaves without destructors or exit handlers, so the child neither tears down its copy of the
    // temporary folder object nor goes on with the test run.
    std::_Exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // This read does the reload and raises the revision once. The list that follows finds the file
  // unchanged, so the revision stays at before + 1.
  auto theirs = store->get("theirs");
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->name, "Theirs");
  EXPECT_EQ(store->revision(), before + 1);
  EXPECT_EQ(names(store->list()), (std::vector<std::string>{"Mine", "Theirs"}));
  EXPECT_EQ(store->revision(), before + 1);
}

TEST(SavedStore, InvalidJsonOverTheFileKeepsMemoryThenIsKeptAside) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  auto store = SavedStore::open_at(path);
  ASSERT_TRUE(store->upsert(query("a", "Kept")).ok());
  const auto before = store->revision();

  // A read that meets unreadable text keeps the queries in memory and the revision. Only the next
  // write deals with the damaged file.
  spit(path, "{\"queries\": [oops");
  EXPECT_EQ(names(store->list()), std::vector<std::string>{"Kept"});
  EXPECT_EQ(store->revision(), before);

  testing::internal::CaptureStderr();
  // The write starts from memory, since the file can't be read. It first puts the damaged file
  // aside under a .bad- name, then writes the full content, and all of it counts as one revision.
  ASSERT_TRUE(store->set_favorite("a", true).ok());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(store->revision(), before + 1);
  EXPECT_EQ(slurp(path), saved::saved_file_text(store->content()));
  EXPECT_TRUE(store->get("a")->favorite);

  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().filename().string().starts_with("saved_queries.json.bad-")) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(slurp(aside[0]), "{\"queries\": [oops");
  EXPECT_TRUE(err.starts_with("[tavix] couldn't read " + path.string() + " (")) << err;

  // The next write has nothing to keep aside.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(store->mark_run("a").ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SavedStore, OneBadEntryAtOpeningIsLeftOutAndTheRestRewrittenAtOnce) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  const std::string broken = file_of({query("a", "Precious"), query("b", "Other"), query("c", "Third")});
  // Only the first match is replaced, so just query "a" is damaged. read_saved_file refuses such a
  // text as a whole; opening a store saves the entries that still read.
  const std::string bad = std::regex_replace(broken, std::regex("\"run_count\": 0"), "\"run_count\": -1",
                                             std::regex_constants::format_first_only);
  spit(path, bad);
  // Captured around the opening itself, because the message about the query left out is printed
  // there and not at the first write.
  testing::internal::CaptureStderr();
  auto store = SavedStore::open_at(path);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(names(store->list()), (std::vector<std::string>{"Other", "Third"}));
  // Entries are counted from 1 in the message, so the damaged first query is number 1.
  EXPECT_NE(err.find("left out saved query 1 of " + path.string() + ": field `run_count` must be a whole number"),
            std::string::npos)
      << err;
  // Written at once: the next start finds the good queries, not the damage.
  EXPECT_EQ(names(saved::read_saved_file(slurp(path))->queries), (std::vector<std::string>{"Other", "Third"}));
  // Adds one for each file kept aside whose bytes equal the damaged text. A result of 1 means
  // there is exactly one full copy, from which "Precious" can still be recovered by hand.
  std::size_t kept = 0;
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().filename().string().starts_with("saved_queries.json.bad-")) kept += slurp(e.path()) == bad;
  EXPECT_EQ(kept, 1u);

  ASSERT_TRUE(store->upsert(query("n", "New")).ok());
  EXPECT_EQ(names(saved::read_saved_file(slurp(path))->queries), (std::vector<std::string>{"Other", "Third", "New"}));
}

TEST(SavedStore, EveryWriteLeavesTheTextOfTheContent) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  auto store = SavedStore::open_at(path);
  // Opened before anything is written, so it has to pick up the first store's queries later, when
  // its own turn comes.
  auto other = SavedStore::open_at(path);
  // Each step returns the store that wrote, none when it failed.
  const std::vector<std::pair<const char*, std::function<SavedStore*()>>> steps = {
      {"three new",
       [&] {
         const bool ok = store->upsert(query("a", "A")).ok() && store->upsert(query("b", "B", "F")).ok() &&
                         store->upsert(query("c", "C")).ok();
         return ok ? store.get() : nullptr;
       }},
      {"one changed in the middle", [&] { return store->rename("b", "Bee").ok() ? store.get() : nullptr; }},
      {"the first removed", [&] { return store->remove("a").ok() ? store.get() : nullptr; }},
      {"a duplicate", [&] { return store->duplicate("c").ok() ? store.get() : nullptr; }},
      {"a favourite", [&] { return store->set_favorite("c", true).ok() ? store.get() : nullptr; }},
      {"moved",
       [&] {
         return store->move_to({"c", "b"}, "G/H").ok() ? store.get() : nullptr;
       }},
      {"a folder renamed", [&] { return store->move_folder("G", "K").ok() ? store.get() : nullptr; }},
      {"written by another store", [&] { return other->upsert(query("z", "Zed")).ok() ? other.get() : nullptr; }},
      {"then here again", [&] { return store->mark_run("b").ok() ? store.get() : nullptr; }},
      {"an import",
       [&] { return store->import_bundle(other->export_bundle(std::nullopt)).ok() ? store.get() : nullptr; }},
  };
  // The steps build on each other and must run in this order; the lambdas work on the two stores
  // above only when called.
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    SavedStore* wrote = step();
    ASSERT_TRUE(wrote);
    const std::string text = slurp(path);
    // Compared with the store that wrote, since the other one may not have seen this write yet.
    EXPECT_EQ(text, saved::saved_file_text(wrote->content()));
    auto back = saved::read_saved_file(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, wrote->content());
  }
  // Three added, one removed, one duplicated and one written by the other store make 3 - 1 + 1 + 1
  // = 4. The import adds none.
  EXPECT_EQ(store->content().queries.size(), 4u);
}

// Changes of one query and changes of many, in turn: none undoes an
// earlier one, and the file reads back as the content after each.
TEST(SavedStore, ChangesOfOneQueryAndOfManyInTurnKeepEachOther) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  auto store = SavedStore::open_at(path);
  // id name folder, * for a favourite, +runs.
  const auto summary = [](const SavedFile& f) {
    // Name and folder are each followed by what comes next without trimming, so an empty folder
    // leaves two blanks before a mark: a favourite "Cee" with one run and no folder reads "c Cee
    // * +1 | ".
    std::string out;
    for (const auto& q : f.queries)
      out += fmt::format("{} {} {}{}{} | ", q.id, q.name, q.folder, q.favorite ? " *" : "",
                         q.run_count ? fmt::format(" +{}", q.run_count) : "");
    return out;
  };
  // The expected text is the state after all steps so far, not the effect of one. It also fixes
  // the order: replacing "b" keeps it in first place, and moving folder G to K takes both "b" and
  // "d" along. Deleting K with false keeps its queries and only empties their folder.
  const std::vector<std::tuple<const char*, std::function<bool()>, std::string>> steps = {
      {"three new",
       [&] {
         return store->upsert(query("a", "A")).ok() && store->upsert(query("b", "B")).ok() &&
                store->upsert(query("c", "C")).ok();
       },
       "a A  | b B  | c C  | "},
      {"one removed", [&] { return store->remove("a").ok(); }, "b B  | c C  | "},
      {"a favourite", [&] { return store->set_favorite("c", true).ok(); }, "b B  | c C  * | "},
      {"one moved", [&] { return store->move_to({"b"}, "G").ok(); }, "b B G | c C  * | "},
      {"renamed and run", [&] { return store->rename("c", "Cee").ok() && store->mark_run("c").ok(); },
       "b B G | c Cee  * +1 | "},
      {"a folder listed", [&] { return store->create_folder("X").ok(); }, "b B G | c Cee  * +1 | "},
      {"one appended", [&] { return store->upsert(query("d", "D", "G")).ok(); }, "b B G | c Cee  * +1 | d D G | "},
      {"a folder moved", [&] { return store->move_folder("G", "K").ok(); }, "b B K | c Cee  * +1 | d D K | "},
      {"an unknown one renamed", [&] { return !store->rename("nobody", "N").ok(); }, "b B K | c Cee  * +1 | d D K | "},
      {"one replaced", [&] { return store->upsert(query("b", "Bee", "K")).ok(); }, "b Bee K | c Cee  * +1 | d D K | "},
      {"the first renamed twice",
       [&] { return store->rename("b", "B2").ok() && store->rename("b", "Bee longer").ok(); },
       "b Bee longer K | c Cee  * +1 | d D K | "},
      {"the last run", [&] { return store->mark_run("d").ok(); }, "b Bee longer K | c Cee  * +1 | d D K +1 | "},
      {"the folder deleted", [&] { return store->delete_folder("K", false).ok(); },
       "b Bee longer  | c Cee  * +1 | d D  +1 | "},
  };
  for (const auto& [what, step, expected] : steps) {
    SCOPED_TRACE(what);
    // Stops at the first step that fails, as each later expected text rests on it. The unknown
    // rename is negated, so there a refused change is the success, with the content left as it
    // was.
    ASSERT_TRUE(step());
    EXPECT_EQ(summary(store->content()), expected);
    const std::string text = slurp(path);
    EXPECT_EQ(text, saved::saved_file_text(store->content()));
    EXPECT_EQ(summary(*saved::read_saved_file(text)), expected);
  }
}

// A store of a few hundred queries, changed at its start, its end and in
// between, one query or many at a time: the file is always the content's.
TEST(SavedStore, EditsAnywhereInALargeStoreLeaveTheTextOfTheContent) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  std::vector<SavedQuery> start;
  start.reserve(190);
  for (int i = 0; i < 190; ++i) start.push_back(query(fmt::format("q{}", i), fmt::format("Q {}", i), "F"));
  // Laid down before the store opens, so the 190 queries come in through one read and not through
  // 190 writes.
  spit(path, file_of(start));
  auto store = SavedStore::open_at(path);
  const auto id = [](int i) { return fmt::format("q{}", i); };
  // Names that grow or shrink shift the bytes of everything behind them, and the removal shifts
  // the positions too. The edits after such a step must still land on the right query.
  const std::vector<std::pair<std::string, std::function<bool()>>> steps = {
      {"the first renamed longer", [&] { return store->rename(id(0), "The very first query").ok(); }},
      {"one in the middle run", [&] { return store->mark_run(id(64)).ok(); }},
      {"its neighbour renamed shorter", [&] { return store->rename(id(63), "x").ok(); }},
      {"the last made a favourite", [&] { return store->set_favorite(id(189), true).ok(); }},
      {"appended past the end",
       [&] {
         // Ids q190 to q194 are new, so these upserts append instead of replacing.
         for (int i = 190; i < 195; ++i)
           if (!store->upsert(query(id(i), fmt::format("New {}", i))).ok()) return false;
         return true;
       }},
      {"one removed near the start", [&] { return store->remove(id(3)).ok(); }},
      {"then edited after it", [&] { return store->rename(id(130), "After the removal").ok(); }},
      {"the appended ones renamed",
       [&] { return store->rename(id(194), "Last").ok() && store->rename(id(191), "Middle").ok(); }},
      {"many moved",
       [&] {
         return store->move_to({id(1), id(100), id(192)}, "G").ok();
       }},
      {"one replaced", [&] { return store->upsert(query(id(150), "Replaced", "H")).ok(); }},
      {"written by another store, then here",
       [&] {
         // The second store changes q70 behind the first one's back. The first then writes q71 and
         // must take in the foreign change before it does.
         auto other = SavedStore::open_at(path);
         return other->rename(id(70), "Theirs").ok() && store->rename(id(71), "Mine").ok();
       }},
  };
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(step());
    EXPECT_EQ(slurp(path), saved::saved_file_text(store->content()));
  }
  EXPECT_EQ(store->get(id(70))->name, "Theirs");
  // 190 at the start, 5 appended and 1 removed; moving, renaming and replacing leave the number
  // alone.
  EXPECT_EQ(store->content().queries.size(), 194u);
}

TEST(SavedStore, TwoProcessesUpsertingAtOnceLoseNothing) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  constexpr int kEach = 150;
  // Each child opens its own store and writes 150 times while the other does the same. Every write
  // has to take in what the other process wrote last, or it would wipe that out.
  const int good = tavix_test::race_children(2, [&](int child) {
    auto store = SavedStore::open_at(path);
    for (int i = 0; i < kEach; ++i)
      if (!store->upsert(query(fmt::format("{}-{}", child, i), fmt::format("q {} {}", child, i))).ok()) return false;
    return true;
  });
  ASSERT_EQ(good, 2);
  auto file = saved::read_saved_file(slurp(path));
  ASSERT_TRUE(file.ok()) << file.error().text();
  // 2 * 150 = 300 queries; a single overwritten change would make it fewer.
  EXPECT_EQ(file->queries.size(), 2u * kEach);
  std::vector<fs::path> left;
  // Writes go through temporary files, and none may stay behind once both children are done.
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) left.push_back(e.path());
  EXPECT_TRUE(left.empty());
}

TEST(SavedStore, TwoStoresWritingInTurnEachKeepTheOthersWrites) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  auto a = SavedStore::open_at(path);
  auto b = SavedStore::open_at(path);
  std::vector<std::string> expected;
  for (int i = 0; i < 6; ++i) {
    // Even turns go to the first store, odd ones to the second, so from the second turn on each
    // writer is one write behind and has to catch up.
    auto& writer = i % 2 ? b : a;
    expected.push_back(fmt::format("Q {}", i));
    ASSERT_TRUE(writer->upsert(query(fmt::format("q{}", i), expected.back())).ok());
    EXPECT_EQ(names(writer->content().queries), expected) << i;
  }
  EXPECT_EQ(names(saved::read_saved_file(slurp(path))->queries), expected);
  // Six upserts give 6; opening the two stores did not raise the count.
  EXPECT_EQ(slurp(saved::lock_file_for(path)), "6\n");  // one count a write
}

TEST(SavedStore, AWriteReadsAFileChangedWithoutTheCount) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  auto store = SavedStore::open_at(path);
  ASSERT_TRUE(store->upsert(query("mine", "Mine")).ok());
  // A hand edit in place, then the rename of an older writer:
  // neither bumps the lock file's count.
  const std::function<void(const std::string&)> edits[] = {
      [&](const std::string& text) { spit(path, text); },
      [&](const std::string& text) { ASSERT_TRUE(saved::write_atomic(path, text).ok()); },
  };
  int n = 0;
  for (const auto& edit : edits) {
    // Starts from the store's present content, so the edited file differs from it by the one query
    // added by hand.
    auto held = store->content().queries;
    held.push_back(query(fmt::format("hand{}", n), fmt::format("Hand {}", n)));
    edit(file_of(held));
    ASSERT_TRUE(store->upsert(query(fmt::format("next{}", n), "Next")).ok());
    // The file must hold the hand edit and the new query on top of what was there: 2 + 1 = 3 in
    // the first turn, 4 + 1 = 5 in the second.
    EXPECT_EQ(saved::read_saved_file(slurp(path))->queries.size(), held.size() + 1) << n;
    EXPECT_TRUE(store->get(fmt::format("hand{}", n))) << n;
    ++n;
  }
}

TEST(SavedStore, AWriteSkipsTheReadOnlyWhileCountAndStatusHold) {
  // Same size, same inode, the time put back: only the count tells.
  for (bool bumped : {false, true}) {
    tavix_test::TempDir tmp;
    const fs::path path = tmp.path() / "saved_queries.json";
    auto store = SavedStore::open_at(path);
    ASSERT_TRUE(store->upsert(query("a", "Mine")).ok());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    std::string text = slurp(path);
    // Six characters replaced by six, quotes included, keep the size, and spit keeps the inode.
    // With the time set back below, the file's status looks as it did after the store's own write.
    text.replace(text.find("\"Mine\""), 6, "\"Hand\"");
    spit(path, text);
    set_mtime(path, st.st_mtim);
    // Raises the count as another writer would. The lock object goes out of scope with this block,
    // before the store writes again.
    if (bumped) {
      auto lock = saved::FileLock::acquire(saved::lock_file_for(path));
      ASSERT_TRUE(lock.ok());
      ASSERT_TRUE(lock->set_count(lock->count().value_or(0) + 1));
    }
    ASSERT_TRUE(store->upsert(query("b", "Other")).ok());
    // With an unchanged count the store trusts its memory and writes "Mine" over the edit; with a
    // raised count it reads the file first and finds "Hand". Writers that want their changes kept
    // must therefore raise the count or leave a visible change in the file's status.
    EXPECT_EQ(store->get("a")->name, bumped ? "Hand" : "Mine") << bumped;
  }
}

TEST(SavedStore, OpenSweepsTemporariesOfProcessesThatAreGone) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  // The number after .tmp- is a process id, and the sweep at opening goes by it: the file of a
  // process that has ended is removed, that of a running one is left, as it may still be in use.
  const std::string gone = "saved_queries.tmp-" + std::to_string(tavix_test::gone_pid());
  // The parent process serves as one that is still running and is not this one.
  const std::string live = "saved_queries.tmp-" + std::to_string(::getppid());
  spit(tmp.path() / gone, "{");
  spit(tmp.path() / live, "{");
  (void)SavedStore::open_at(path);
  EXPECT_FALSE(fs::exists(tmp.path() / gone));
  EXPECT_TRUE(fs::exists(tmp.path() / live));
}

TEST(SavedStore, ASpecialFileIsRefusedWithoutBlocking) {
  tavix_test::with_each_special("saved_queries.json", [](const fs::path& path, tavix_test::Special kind) {
    // Opening must return with an empty store rather than wait on the special file or read it in.
    auto store = SavedStore::open_at(path);
    EXPECT_TRUE(store->list().empty());
    // The next save keeps the special file aside and writes a real one.
    testing::internal::CaptureStderr();
    auto saved_one = store->upsert(query("n", "New"));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved_one.ok()) << saved_one.error().text();
    // The huge file is turned away for its size, the other kinds for not being regular files, so
    // the message gives a different reason.
    const bool huge = kind == tavix_test::Special::Huge;
    EXPECT_NE(err.find(huge ? "(it is larger than 256 MiB)" : "(it is not a regular file)"), std::string::npos) << err;
    EXPECT_EQ(names(saved::read_saved_file(slurp(path))->queries), std::vector<std::string>{"New"});
  });
}

TEST(SavedStore, AFailedWriteChangesNothing) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  auto store = SavedStore::open_at(path);
  ASSERT_TRUE(store->upsert(query("a", "Before")).ok());
  const std::string bytes = slurp(path);
  // Taken before the failure, so that the list, the revision and the bytes can each be shown not
  // to have moved.
  const auto listed = store->list();
  const auto revision = store->revision();

  // Something in the way of the temporary file makes the write fail.
  fs::create_directory(saved::temporary_sibling(path));
  // A file inside keeps the folder from being removed like an empty one, so the obstacle stays in
  // place for both failing writes.
  std::ofstream(saved::temporary_sibling(path) / "x") << "x";
  auto r = store->rename("a", "After");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().text().starts_with("Couldn't save " + path.string() + ": ")) << r.error().text();
  // The rename must not show in memory either: a change counts only once it is on disk.
  EXPECT_EQ(store->list(), listed);
  EXPECT_EQ(store->revision(), revision);
  EXPECT_EQ(slurp(path), bytes);

  // A change that adds a query fails the same way and leaves no half-made copy in the list.
  auto dup = store->duplicate("a");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(store->list(), listed);
  EXPECT_EQ(store->revision(), revision);

  // Once the way is clear, the next writes hold every change.
  fs::remove_all(saved::temporary_sibling(path));
  // Three writes in a row show that nothing from the failed attempts lingers, neither the refused
  // duplicate nor an outdated idea of what the file holds.
  ASSERT_TRUE(store->rename("a", "After").ok());
  ASSERT_TRUE(store->upsert(query("b", "B")).ok());
  ASSERT_TRUE(store->rename("a", "Again").ok());
  EXPECT_EQ(slurp(path), saved::saved_file_text(store->content()));
  EXPECT_EQ(names(saved::read_saved_file(slurp(path))->queries), (std::vector<std::string>{"Again", "B"}));
}

TEST(SavedStore, DuplicateIdsAndMissingIds) {
  tavix_test::TempDir tmp;
  const fs::path path = tmp.path() / "saved_queries.json";
  // Two entries share an id, one has none, and the version key is missing.
  spit(path, R"({"queries": [{"id": "same", "name": "One"}, {"id": "same", "name": "Two"}, {"name": "No id"}]})");
  auto store = SavedStore::open_at(path);
  // The first entry with the id wins; the second stays in the list but get does not reach it.
  EXPECT_EQ(store->get("same")->name, "One");
  // The third entry gets its id while the file is read. It exists only in memory until a write
  // stores it.
  const std::string fresh = store->list()[2].id;
  EXPECT_EQ(fresh.size(), 36u);
  EXPECT_EQ(store->list()[2].id, fresh);  // no reload without a change
  // This write puts the new id into the file, so the reopened store finds the same one instead of
  // making another.
  ASSERT_TRUE(store->set_favorite(fresh, true).ok());
  auto reopened = SavedStore::open_at(path);
  EXPECT_EQ(reopened->list()[2].id, fresh);
  EXPECT_TRUE(reopened->list()[2].favorite);
  // The file had no version, which reads as 0; the write has set it to 1.
  EXPECT_EQ(reopened->content().version, 1u);
}

TEST(SavedStore, SharedLivesInTheDataFolder) {
  // Stands before the first use of SHARED, because create_folder below writes a real file into the
  // data folder.
  tavix_test::TempHome home;
  auto first = saved::SHARED.get();
  // Asking again gives the same store, so its users share one content and one revision.
  EXPECT_EQ(first, saved::SHARED.get());
  EXPECT_EQ(first->path(), tavix_core::config::data_dir() / "saved_queries.json");
  ASSERT_TRUE(saved::SHARED->create_folder("Work").ok());
  EXPECT_EQ(saved::read_saved_file(slurp(first->path()))->folders, std::vector<std::string>{"Work"});
}

}  // namespace
