/*
 * Checks write_atomic, keep_aside and temporary_sibling against real files: the bytes, the
 * permission bits, the error text and what is left in the folder. The tests that touch the disk
 * work in their own TempDir. They get the temporary name from temporary_sibling itself, so they
 * can plant a leftover there before a call or look for one after it. That name holds the process
 * id, so threads of one process can meet on it, which the threaded test relies on. The umask
 * belongs to the whole process, so tests that change it put it back right after the call.
 */
#include "tavix/saved/write_atomic.hpp"

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace saved = tavix_core::saved;
namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes. A file that can't be opened gives an empty string, so a test that
// expects empty content also has to check that the file exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Keeps the twelve permission bits and drops the file type. A failed stat gives 0, which matches
// none of the modes expected below.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string pid_suffix() { return fmt::format(".tmp-{}", ::getpid()); }

TEST(WriteAtomic, TemporarySiblingReplacesTheExtension) {
  struct Case {
    const char* target;
    std::string temp;
  };
  // Just the last extension is replaced: "a.b.json" keeps "a.b". A leading dot starts a name and
  // not an extension, so ".prefs" stays whole, and a relative target gives a relative sibling.
  const Case kCases[] = {
      {"/d/saved_queries.json", "/d/saved_queries" + pid_suffix()},
      {"/d/a.b.json", "/d/a.b" + pid_suffix()},
      {"/d/notes", "/d/notes" + pid_suffix()},
      {"/d/.prefs", "/d/.prefs" + pid_suffix()},
      {"ai.json", "ai" + pid_suffix()},
  };
  for (const auto& c : kCases) EXPECT_EQ(saved::temporary_sibling(c.target), fs::path(c.temp)) << c.target;
}

TEST(WriteAtomic, WritesExactBytesPrivatelyAndLeavesNoTemporaryFile) {
  tavix_test::TempDir tmp;
  fs::path target = tmp.path() / "new" / "deeper" / "tabs.json";
  // The length is given because the text holds a NUL byte: 12 bytes of JSON, the NUL and "tail"
  // make 17. Without it the string would end after the 12.
  const std::string bytes("{\n  \"a\": 1\n}\0tail", 17);
  // With no umask in the way, the 0600 and 0700 below must come from write_atomic's own choice of
  // mode.
  mode_t old = ::umask(0);
  auto r = saved::write_atomic(target, bytes);
  ::umask(old);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(slurp(target), bytes);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(mode_of(tmp.path() / "new"), 0700u);
  EXPECT_FALSE(fs::exists(saved::temporary_sibling(target)));

  // Empty content still replaces the file: the target must stay, with 0 bytes.
  ASSERT_TRUE(saved::write_atomic(target, "").ok());
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  // One entry in the folder means that no helper file is left under any name, not just under the
  // expected temporary one.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

// More pieces than one writev takes, empty ones among them, and one larger
// of megabytes: the file holds them joined.
TEST(WriteAtomic, PiecesAreWrittenJoined) {
  tavix_test::TempDir tmp;
  const fs::path target = tmp.path() / "pieces.json";
  std::vector<std::string> texts;
  texts.reserve(3002);
  for (int i = 0; i < 3000; ++i) texts.push_back(i % 7 == 0 ? std::string() : fmt::format("{},", i));
  texts.push_back(std::string(3u << 20, 'z'));
  texts.push_back("end");
  // The views point into the strings of `texts`, so that vector must be complete before they are
  // taken and must not change until the call is over.
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string joined;
  for (const auto& t : texts) joined += t;
  ASSERT_TRUE(saved::write_atomic(target, pieces).ok());
  EXPECT_EQ(slurp(target), joined);
  // No pieces at all is valid input and empties the file that the first call filled.
  ASSERT_TRUE(saved::write_atomic(target, std::span<const std::string_view>()).ok());
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(WriteAtomic, ReusesALeftoverTemporaryFile) {
  tavix_test::TempDir tmp;
  fs::path target = tmp.path() / "ui.json";
  fs::path leftover = saved::temporary_sibling(target);
  // The leftover is longer than the new content, 5000 bytes against 3, so a reuse that didn't cut
  // it would show x's after "new". The unnamed stream closes at the end of the statement, which
  // puts the bytes on disk before the call.
  std::ofstream(leftover) << std::string(5000, 'x');
  fs::permissions(leftover, fs::perms::all);
  ASSERT_TRUE(saved::write_atomic(target, "new").ok());
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_FALSE(fs::exists(leftover));
}

TEST(WriteAtomic, FailuresKeepTheOldFileAndNameTheTarget) {
  tavix_test::TempDir tmp;
  fs::path file = tmp.path() / "plain";
  std::ofstream(file) << "old";
  fs::path folder_target = tmp.path() / "is_a_folder.json";
  // A folder with something in it can't be replaced by a file, so this failure comes from the
  // target itself. The other two cases fail because a parent of the target is a plain file.
  fs::create_directory(folder_target);
  std::ofstream(folder_target / "inside") << "kept";
  // The byte 0xFF never occurs in UTF-8. The path on disk keeps it, while the message must show
  // the replacement character, bytes EF BF BD, in its place.
  fs::path odd = tmp.path() / "caf\xff" / "x.json";
  std::ofstream(tmp.path() / "caf\xff") << "a file";

  struct Case {
    fs::path target;
    std::string message;
  };
  const Case kCases[] = {
      {folder_target, fmt::format("Couldn't save {}: Is a directory (os error 21)", folder_target.string())},
      {file / "child.json",
       fmt::format("Couldn't save {}: Not a directory (os error 20)", (file / "child.json").string())},
      {odd, fmt::format("Couldn't save {}/caf\xEF\xBF\xBD/x.json: Not a directory (os error 20)", tmp.path().string())},
  };
  for (const auto& c : kCases) {
    auto r = saved::write_atomic(c.target, "new content");
    ASSERT_FALSE(r.ok()) << c.target;
    EXPECT_EQ(r.error().text(), c.message);
    EXPECT_TRUE(r.error().is_message());
    // fs::exists reports a path below a plain file as absent and doesn't throw, so this check
    // works for the two "Not a directory" cases too.
    EXPECT_FALSE(fs::exists(saved::temporary_sibling(c.target)));
  }
  EXPECT_EQ(slurp(file), "old");
  EXPECT_EQ(slurp(folder_target / "inside"), "kept");
}

TEST(WriteAtomic, UnwritableFolderReturnsTheError) {
  tavix_test::TempDir tmp;
  fs::path folder = tmp.path() / "locked";
  fs::create_directory(folder);
  fs::path target = folder / "saved_queries.json";
  std::ofstream(target) << "old";
  // The child runs as another user when the test runs as root, so it needs the execute bits here
  // to reach the locked folder at all.
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
  // The fast style forks at the statement, so the child goes on with this very `target`; the
  // threadsafe style would repeat the setup in a new process. The child's exit code tells the
  // outcomes apart: 0 for the expected failure, 2 for a save that went through, 3 when it couldn't
  // change user. It changes the group first, since it may no longer do so once it has given up
  // root. The expected message is used as a pattern, hence the escaping of its dots and brackets.
  testing::FLAGS_gtest_death_test_style = "fast";
  // Root ignores permission bits, so the attempt runs as nobody in a child process.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        auto r = saved::write_atomic(target, "new");
        if (r.ok()) std::_Exit(2);
        std::fputs(r.error().text().c_str(), stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      std::regex_replace(fmt::format("Couldn't save {}: Permission denied (os error 13)", target.string()),
                         std::regex(R"([.()\[\]+*?^$|\\{}])"), R"(\$&)"));
  EXPECT_EQ(slurp(target), "old");
  EXPECT_FALSE(fs::exists(saved::temporary_sibling(target)));
  // Entries of a folder can be deleted only with write permission on it, so the owner gets it back
  // before the temporary folder is cleaned up.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

TEST(WriteAtomic, ReadersSeeTheOldOrTheNewFileNeverAMixture) {
  tavix_test::TempDir tmp;
  fs::path target = tmp.path() / "store.json";
  // The versions differ in both letter and length, 512 KiB against 300 KiB, so a short read and a
  // mix of the two both fail the comparison.
  const std::string a(std::size_t{512} * 1024, 'a');
  const std::string b(std::size_t{300} * 1024, 'b');
  ASSERT_TRUE(saved::write_atomic(target, a).ok());

  std::thread writer([&] {
    // Even rounds write b and odd ones a. The last round is k = 39, so the file must end up
    // holding a.
    for (int k = 0; k < 40; ++k) ASSERT_TRUE(saved::write_atomic(target, k % 2 ? a : b).ok());
  });
  int seen_a = 0, seen_b = 0;
  for (int k = 0; k < 300; ++k) {
    std::string got = slurp(target);
    if (got == a)
      ++seen_a;
    else if (got == b)
      ++seen_b;
    else
      ADD_FAILURE() << "read " << got.size() << " bytes that are neither version";
  }
  writer.join();
  // Just the sum is checked: how often the reader meets each version depends on timing, and one of
  // them may not be seen at all.
  EXPECT_EQ(seen_a + seen_b, 300);
  EXPECT_EQ(slurp(target), a);
}

TEST(WriteAtomic, ModeIsTheCallersBeforeTheUmask) {
  tavix_test::TempDir tmp;
  struct Case {
    const char* name;
    unsigned mode;
    mode_t umask;
    unsigned expected;
  };
  // The expected mode is the asked one without the umask's bits: 0666 without 022 is 0644, and
  // without 077 it is 0600. A mode given to open() counts only when the file is created, so with a
  // leftover in place it has to be set in another way.
  const Case kCases[] = {
      {"default stays private whatever the umask", 0600, 0, 0600},
      {"shared file under the usual umask", 0666, 022, 0644},
      {"shared file without a umask", 0666, 0, 0666},
      {"umask narrows further", 0666, 077, 0600},
  };
  for (const auto& c : kCases) {
    fs::path target = tmp.path() / (std::string(c.name) + ".json");
    // A leftover temporary file with wider bits must not pass them on.
    std::ofstream(saved::temporary_sibling(target)) << "old";
    ::chmod(saved::temporary_sibling(target).c_str(), 0777);
    // Set after the leftover is made and restored straight after the save, so the umask under test
    // affects nothing but write_atomic.
    mode_t old = ::umask(c.umask);
    auto r = saved::write_atomic(target, "{}", c.mode);
    ::umask(old);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
    EXPECT_EQ(mode_of(target), c.expected) << c.name;
    EXPECT_EQ(slurp(target), "{}") << c.name;
  }
}

TEST(WriteAtomic, ThreadsSharingATemporaryFileTakeTurns) {
  tavix_test::TempDir tmp;
  // One target from two threads, and two targets that differ only in their
  // extension (they share the temporary name).
  struct Case {
    const char* name;
    fs::path first;
    fs::path second;
  };
  // The first case spells one file in two ways, so comparing the path texts would not show that
  // they meet. In the second, tabs.json and tabs.bak both map to "tabs" plus the process suffix.
  const Case kCases[] = {
      {"one target", tmp.path() / "diagram.json", tmp.path() / "." / "diagram.json"},
      {"same stem", tmp.path() / "tabs.json", tmp.path() / "tabs.bak"},
  };
  const std::string a(std::size_t{256} * 1024, 'a');
  const std::string b(std::size_t{192} * 1024, 'b');
  for (const auto& c : kCases) {
    // Each thread counts into its own int, which is read after the joins, so the counters need no
    // lock.
    auto loop = [](const fs::path& target, const std::string& bytes, int* failures) {
      for (int k = 0; k < 60; ++k)
        if (!saved::write_atomic(target, bytes).ok()) ++*failures;
    };
    int failures_a = 0, failures_b = 0;
    std::thread one(loop, c.first, a, &failures_a);
    std::thread two(loop, c.second, b, &failures_b);
    one.join();
    two.join();
    EXPECT_EQ(failures_a + failures_b, 0) << c.name;
    for (const fs::path& target : {c.first, c.second}) {
      std::string got = slurp(target);
      EXPECT_TRUE(got == a || got == b) << c.name << ": " << got.size() << " bytes of neither version";
    }
    // With two targets neither thread writes the other's file, so each must hold its own bytes.
    // With one target either version may come last.
    if (c.first.extension() != c.second.extension()) {
      EXPECT_EQ(slurp(c.first), a) << c.name;
      EXPECT_EQ(slurp(c.second), b) << c.name;
    }
    EXPECT_FALSE(fs::exists(saved::temporary_sibling(c.first))) << c.name;
  }
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(tmp.path())) files += e.is_regular_file() ? 1 : 0;
  // The files are diagram.json, tabs.json and tabs.bak; a fourth would be a leftover.
  EXPECT_EQ(files, 3u);
}

TEST(KeepAside, MovesTheFileAndSaysSoOnce) {
  tavix_test::TempDir tmp;
  fs::path file = tmp.path() / "connections.json";
  std::ofstream(file) << "{broken";

  // The capture spans this one call, so the line compared below is the complete output of
  // keep_aside.
  testing::internal::CaptureStderr();
  auto first = saved::keep_aside(file, "expected value at line 1 column 2");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(slurp(*first), "{broken");
  EXPECT_TRUE(std::regex_match(first->filename().string(), std::regex(R"(connections\.json\.bad-\d{8}-\d{6})")))
      << first->filename();
  EXPECT_EQ(err, fmt::format("[tavix] couldn't read {} (expected value at line 1 column 2); kept it as {}\n",
                             file.string(), first->string()));

  // A second bad file within the same second does not replace the first one.
  std::ofstream(file) << "second";
  testing::internal::CaptureStderr();
  auto second = saved::keep_aside(file, "x");
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(second.ok());
  // The name carries the time to the second, so two calls in a row may well ask for the same one;
  // the later file then has to get a different name.
  EXPECT_NE(*second, *first);
  EXPECT_EQ(slurp(*first), "{broken");
  EXPECT_EQ(slurp(*second), "second");

  auto missing = saved::keep_aside(tmp.path() / "absent.json", "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), fmt::format("Couldn't keep {} aside: No such file or directory (os error 2)",
                                                (tmp.path() / "absent.json").string()));
}

TEST(WriteAtomic, MustExistLeavesAMissingFolderMissing) {
  tavix_test::TempDir dir;
  const fs::path target = dir.path() / "gone" / "file.json";
  auto status = saved::write_atomic(target, "{}", 0600, saved::Folders::MustExist);
  ASSERT_FALSE(status.ok());
  // rfind with position 0 tests for a prefix. The rest of the message is left open here.
  EXPECT_EQ(status.error().text().rfind("Couldn't save ", 0), 0u) << status.error().text();
  EXPECT_FALSE(fs::exists(dir.path() / "gone"));
  // The same option must still save when the folder is there.
  ASSERT_TRUE(saved::write_atomic(dir.path() / "here.json", "{}", 0600, saved::Folders::MustExist).ok());
  EXPECT_EQ(slurp(dir.path() / "here.json"), "{}");
}

}  // namespace
