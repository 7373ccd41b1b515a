/*
 * Exercises an exclusive lock on a file against a second descriptor, a forked process and a
 * waiting thread. acquire blocks until the lock is free, while try_acquire returns at once and
 * reports a held lock as a successful result with no lock in it; a missing folder is an error from
 * both. The lock belongs to the FileLock object, moves with it and ends when it is destroyed,
 * though the file stays. That file also carries a number, which the holder reads with count and
 * replaces with set_count.
 */
#include "tavix/saved/file_lock.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace saved = tavix_core::saved;
namespace fs = std::filesystem;

namespace {

TEST(FileLock, ExcludesOtherHoldersUntilReleased) {
  tavix_test::TempDir dir;
  const fs::path lock = saved::lock_file_for(dir.path() / "store.json");
  EXPECT_EQ(lock.filename(), "store.json.lock");
  {
    auto held = saved::FileLock::acquire(lock);
    ASSERT_TRUE(held.ok()) << held.error().text();
    // Another descriptor in this process is refused while it is held...
    auto second = saved::FileLock::try_acquire(lock);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second->has_value());
    // ...and so is another process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto r = saved::FileLock::try_acquire(lock);
      // The child leaves with _exit, so it runs no destructors or exit handlers inherited from the
      // parent. Status 0 means the lock was refused without an error.
      _exit(r.ok() && !r->has_value() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A moved lock is still held.
    saved::FileLock moved = std::move(*held);
    EXPECT_FALSE(saved::FileLock::try_acquire(lock)->has_value());
  }
  auto again = saved::FileLock::try_acquire(lock);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->has_value());
  EXPECT_TRUE(fs::exists(lock));
}

TEST(FileLock, AcquireWaitsForTheHolder) {
  tavix_test::TempDir dir;
  const fs::path lock = dir.path() / "x.lock";
  auto held = saved::FileLock::acquire(lock);
  ASSERT_TRUE(held.ok());
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    auto l = saved::FileLock::acquire(lock);
    got = l.ok();
  });
  // Gives the waiter time to reach acquire. A slow start can't fail the next check, because got is
  // then still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got.load());
  { saved::FileLock release = std::move(*held); }
  // The block above took the lock over and destroyed it at once. Without that release the waiter
  // would stay in acquire and join would not return.
  waiter.join();
  EXPECT_TRUE(got.load());
}

TEST(FileLock, AMissingFolderIsAnError) {
  tavix_test::TempDir dir;
  auto r = saved::FileLock::acquire(dir.path() / "missing" / "x.lock");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text().rfind("Couldn't lock ", 0), 0u) << r.error().text();
  EXPECT_NE(r.error().text().find("os error"), std::string::npos);
  // Here the result itself is an error, unlike the refused lock, which is ok but empty.
  EXPECT_FALSE(saved::FileLock::try_acquire(dir.path() / "missing" / "x.lock").ok());
}

TEST(FileLock, TheCountIsWholeDigitsAndALineFeedOrNone) {
  tavix_test::TempDir dir;
  const fs::path lock = dir.path() / "count.lock";
  const struct {
    std::string text;
    std::optional<std::uint64_t> count;
  } cases[] = {
      {"", std::nullopt},
      {"7\n", 7},
      {"18446744073709551615\n", 18446744073709551615ULL},
      {"7", std::nullopt},
      {"\n", std::nullopt},
      {"x\n", std::nullopt},
      {"12 extra\n", std::nullopt},
      {"-3\n", std::nullopt},
      {"99999999999999999999\n", std::nullopt},
      {std::string(40, '1') + "\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // The stream closes at the end of the statement, before the lock is taken. held goes out of
    // scope with each round, so the next acquire does not wait.
    std::ofstream(lock, std::ios::binary | std::ios::trunc) << c.text;
    auto held = saved::FileLock::acquire(lock);
    ASSERT_TRUE(held.ok());
    // 18446744073709551615 is the largest 64-bit value and is read as it stands; larger numbers
    // give no count and do not wrap around.
    EXPECT_EQ(held->count(), c.count) << c.text;
    // Whatever was there, the count stored replaces it whole.
    ASSERT_TRUE(held->set_count(42));
    EXPECT_EQ(held->count(), 42u);
  }
  // The last case left 41 bytes in the file. Exactly "42\n" remains, so the old text is cut off
  // and not just overwritten at the front.
  std::ifstream in(lock, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "42\n");
}

// Builds the error sentence in place of the default one, with a different word for each step so
// that a test can tell where locking failed.
std::string named(saved::LockStep step, std::string_view file, std::string_view reason) {
  return std::string(step == saved::LockStep::Open ? "open " : "lock ") + std::string(file) + " | " +
         std::string(reason);
}

TEST(FileLock, OptionsGiveTheFileModeAndTheSentence) {
  tavix_test::TempDir dir;
  // The umask belongs to the whole process, so it is fixed for this block and then put back. The
  // requested 0666 without the bits of 022 gives 0644, the permissions expected below.
  const mode_t old = ::umask(022);
  {
    auto held = saved::FileLock::acquire(dir.path() / "shared.lock", {0666, &named});
    ASSERT_TRUE(held.ok()) << held.error().text();
  }
  ::umask(old);
  EXPECT_EQ(fs::status(dir.path() / "shared.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const fs::path missing = dir.path() / "missing" / "x.lock";
  for (bool wait : {true, false}) {
    std::string text;
    if (wait) {
      auto r = saved::FileLock::acquire(missing, {0600, &named});
      ASSERT_FALSE(r.ok());
      text = r.error().text();
    } else {
      auto r = saved::FileLock::try_acquire(missing, {0600, &named});
      ASSERT_FALSE(r.ok());
      text = r.error().text();
    }
    // With the folder missing, the failure comes at the open step, before there is a file to lock.
    EXPECT_EQ(text.rfind("open " + missing.string() + " | ", 0), 0u) << text;
    EXPECT_NE(text.find("(os error 2)"), std::string::npos) << text;
  }
}

}  // namespace
