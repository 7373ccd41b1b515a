/*
 * Checks the store that keeps profiles and groups in a JSON file and passwords in a secret store.
 * Most tests change a store, then open another one on the same file and secrets to see what a new
 * process would find. This separates three places for state: the file, the keychain and the
 * password cache of one store object. Other tests feed in damaged, blocked or special files, and
 * two fork child processes to check leftover temporaries and a kill during saving.
 */
#include "tavix/config_store/connection_store.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using tavix_core::Error;
using tavix_core::Result;
using tavix_core::SecretStore;
using tavix_core::Status;
using tavix_core::config::ConnectionConfig;
using tavix_core::config::ConnectionStore;
using tavix_core::config::Group;

// A file that can't be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces any earlier content. The stream closes on return, so a store opened next sees the full
// text.
void spit(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Each call makes a new random id, so two profiles with the same name are still different records.
// `save_password` keeps its default, true.
ConnectionConfig profile(std::string name, std::string group = "") {
  ConnectionConfig c;
  c.name = std::move(name);
  c.group = std::move(group);
  return c;
}

// A keychain that refuses every change.
class RefusingSecrets final : public SecretStore {
 public:
  Status set(std::string_view, std::string_view, std::string_view) override {
    // KeychainRefusalIsReportedButTheProfileIsSaved looks for the word `keychain` in this text.
    return Error::message("Couldn't save the keychain item: locked");
  }
  // Reading is refused too, so a password that is still found must have come from the store's
  // cache.
  Result<std::optional<std::string>> get(std::string_view, std::string_view) override {
    return Error::message("locked");
  }
  Status remove(std::string_view, std::string_view) override { return Error::message("locked"); }
};

class ConnectionStoreTest : public ::testing::Test {
 protected:
  tavix_test::TempDir dir;
  // Built from `dir`, which must therefore stay declared before it.
  fs::path file = dir.path() / "connections.json";
  std::shared_ptr<SecretStore> secrets = tavix_core::memory_secret_store();
  // Each call gives a store with an empty password cache but the same file and secrets, which
  // stands for a restart of the program.
  std::shared_ptr<ConnectionStore> open() { return ConnectionStore::open_at(file, secrets); }
};

TEST_F(ConnectionStoreTest, NoFileIsEmptyAndNothingIsWrittenUntilAChange) {
  auto store = open();
  EXPECT_TRUE(store->list().empty());
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(store->save(profile("A")).ok());
  EXPECT_TRUE(fs::exists(file));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Other users must have no access to the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConnectionStoreTest, FileRoundTripsWithKeysInOrderAndNoPasswords) {
  auto store = open();
  auto a = profile("A", "Work");
  ASSERT_TRUE(store->save(a, std::string("hunter2")).ok());
  const std::string text = slurp(file);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_LT(text.find("\"connections\""), text.find("\"groups\""));
  EXPECT_LT(text.find("\"id\""), text.find("\"last_used\""));
  EXPECT_NE(text.find("\"last_used\": null"), std::string::npos);
  auto again = open();
  ASSERT_EQ(again->list().size(), 1u);
  EXPECT_EQ(again->list()[0], a);
  // No group was saved here. The entry comes from the profile's group name, with the default
  // colour and not collapsed.
  EXPECT_EQ(again->groups(), (std::vector<Group>{{"Work", "#64748B", false}}));
}

TEST_F(ConnectionStoreTest, GroupRepairAndMissingColour) {
  // `Home` has no colour, and `Work` is named by a profile but absent from the group list.
  spit(file, R"({"connections": [{"id": "1", "name": "x", "group": "Work"}],
                 "groups": [{"name": "Home", "collapsed": true}]})");
  auto store = open();
  // Listed groups keep their place, and a group found through a profile is added after them.
  EXPECT_EQ(store->groups(), (std::vector<Group>{{"Home", "#64748B", true}, {"Work", "#64748B", false}}));
  EXPECT_EQ(slurp(file).find("Work\", \"color"), std::string::npos) << "repair stays in memory";
}

TEST_F(ConnectionStoreTest, DamagedFileIsKeptAsideAndReadableProfilesSurvive) {
  // The second record is unreadable because its port is text. `profiles_from_json` would refuse
  // such a list as a whole, but the store keeps the first record.
  spit(file, R"({"connections": [{"id": "good", "name": "Keep me"}, {"id": "bad", "port": "x"}], "groups": []})");
  auto store = open();
  ASSERT_EQ(store->list().size(), 1u);
  EXPECT_EQ(store->list()[0].name, "Keep me");
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("connections.json.bad-", 0) == 0) {
      ++kept;
      // The copy must still hold the record that was dropped, so it can be recovered by hand.
      EXPECT_NE(slurp(e.path()).find("\"bad\""), std::string::npos);
    }
  EXPECT_EQ(kept, 1);
  // What survived is on disk at once: the next start finds it, and keeps
  // nothing more aside.
  store.reset();
  auto again = open();
  ASSERT_EQ(again->list().size(), 1u);
  EXPECT_EQ(again->list()[0].name, "Keep me");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2) << "connections.json and one kept-aside copy";
  // The next change writes what survived, not an empty store.
  ASSERT_TRUE(again->save(profile("New")).ok());
  // One surviving profile plus the new one.
  EXPECT_EQ(open()->list().size(), 2u);
}

TEST_F(ConnectionStoreTest, NotJsonGivesAnEmptyStoreAndTheFileIsKeptAside) {
  spit(file, "{ not json");
  auto store = open();
  EXPECT_TRUE(store->list().empty());
  // With nothing to rescue, the damaged file is moved away and no new one is written, unlike in
  // the test above.
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(ConnectionStoreTest, SaveReplacesInPlaceAndAppendsNewOnes) {
  auto store = open();
  auto a = profile("A"), b = profile("B");
  ASSERT_TRUE(store->save(a).ok());
  ASSERT_TRUE(store->save(b).ok());
  // The id stays the same, and that is what `save` matches on. The renamed profile keeps its first
  // place instead of being appended.
  a.name = "A2";
  ASSERT_TRUE(store->save(a).ok());
  auto list = store->list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "A2");
  EXPECT_EQ(list[1].name, "B");
}

TEST_F(ConnectionStoreTest, PasswordsCacheAndKeychain) {
  auto store = open();
  auto unsaved = profile("no keychain");
  unsaved.save_password = false;
  ASSERT_TRUE(store->save(unsaved, std::string("pw1")).ok());
  EXPECT_EQ(store->password(unsaved.id), "pw1");
  // The lookup itself succeeds and holds no value: an absent item isn't an error.
  EXPECT_FALSE(secrets->get(tavix_core::kBundleId, unsaved.id)->has_value());

  auto kept = profile("keychain");
  ASSERT_TRUE(store->save(kept, std::string("pw2")).ok());
  EXPECT_EQ(secrets->get(tavix_core::kBundleId, kept.id)->value_or(""), "pw2");
  // A new process knows only what the keychain holds.
  auto fresh = open();
  EXPECT_EQ(fresh->password(kept.id), "pw2");
  // This password lived in the first store's cache alone, so it is gone after a restart.
  EXPECT_EQ(fresh->password(unsaved.id), std::nullopt);

  // An unknown id in the list is ignored. For the known one, the profile, the cached password and
  // the keychain item all go; otherwise the next check would still find `pw2`.
  ASSERT_TRUE(store->delete_many({kept.id, "no-such-id"}).ok());
  EXPECT_EQ(store->password(kept.id), std::nullopt);
  EXPECT_EQ(store->list().size(), 1u);
}

// Turning "Save password" off drops the keychain item, whether or not a new
// password is typed with it; the process still knows the password.
TEST_F(ConnectionStoreTest, SavePasswordOffRemovesTheKeychainItem) {
  for (bool retype : {false, true}) {
    auto store = open();
    auto p = profile(retype ? "retyped" : "kept");
    ASSERT_TRUE(store->save(p, std::string("old")).ok());
    ASSERT_TRUE(secrets->get(tavix_core::kBundleId, p.id)->has_value());
    p.save_password = false;
    // No password means "not changed", not "cleared", so the first round must still find `old` in
    // the cache.
    auto password = retype ? std::optional<std::string>("new") : std::nullopt;
    ASSERT_TRUE(store->save(p, password).ok());
    EXPECT_FALSE(secrets->get(tavix_core::kBundleId, p.id)->has_value()) << p.name;
    EXPECT_EQ(store->password(p.id), retype ? "new" : "old") << p.name;
    EXPECT_EQ(open()->password(p.id), std::nullopt) << p.name << ": a new process finds nothing";
  }
}

TEST_F(ConnectionStoreTest, KeychainRefusalIsReportedButTheProfileIsSaved) {
  auto store = ConnectionStore::open_at(file, std::make_shared<RefusingSecrets>());
  auto p = profile("A");
  auto status = store->save(p, std::string("pw"));
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().text().find("keychain"), std::string::npos);
  // This store uses the fixture's working secrets on the same file, so it shows that the profile
  // was written despite the reported error.
  EXPECT_EQ(open()->list().size(), 1u);
  EXPECT_EQ(store->password(p.id), "pw") << "the cache still knows it";
  EXPECT_FALSE(store->set_password(p, "pw").ok());
}

TEST_F(ConnectionStoreTest, RenameGroupRules) {
  auto store = open();
  ASSERT_TRUE(store->save(profile("x", "A")).ok());
  ASSERT_TRUE(store->save_group({"A", "#000000", false}).ok());
  ASSERT_TRUE(store->save_group({"Other", "#000000", false}).ok());

  struct Case {
    const char* old_name;
    const char* new_name;
    const char* error;
  };
  // The cases share one store and run in order. Names are trimmed first, so the ideographic space
  // U+3000 counts as blank and ` A ` is a rename to the same name, which is allowed. The last case
  // leaves the group as `B` for the checks below.
  const Case cases[] = {
      {"A", "  \u3000 ", "Group name can't be empty"},
      {"A", "Other", "A group named \"Other\" already exists"},
      {"A", " A ", nullptr},
      {"A", " B\t", nullptr},
  };
  for (const auto& c : cases) {
    auto status = store->rename_group(c.old_name, c.new_name);
    if (c.error) {
      ASSERT_FALSE(status.ok()) << c.new_name;
      EXPECT_EQ(status.error().text(), c.error);
    } else {
      EXPECT_TRUE(status.ok()) << c.new_name;
    }
  }
  // Members must follow the rename, or they would point to a group that no longer exists.
  EXPECT_EQ(store->list()[0].group, "B");
  EXPECT_EQ(store->groups()[0].name, "B");
}

TEST_F(ConnectionStoreTest, DeleteGroupKeepsItsMembers) {
  auto store = open();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store->save(profile("m" + std::to_string(i), "G")).ok());
  ASSERT_TRUE(store->save_group({"G", "#111111", false}).ok());
  ASSERT_TRUE(store->delete_group("G").ok());
  EXPECT_TRUE(store->groups().empty());
  // A name left behind in a profile would bring the group back on the next open, as
  // GroupRepairAndMissingColour shows.
  for (const auto& c : store->list()) EXPECT_EQ(c.group, "");
  EXPECT_EQ(store->list().size(), 3u);
}

TEST_F(ConnectionStoreTest, DuplicateAndTouch) {
  auto store = open();
  auto prod = profile("Prod");
  prod.last_used = "2020-01-01T00:00:00+00:00";
  ASSERT_TRUE(store->save(prod, std::string("secret")).ok());
  auto copy = store->duplicate(prod.id);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(copy->name, "Prod (copy)");
  EXPECT_EQ(copy->id.size(), 36u);
  EXPECT_NE(copy->id, prod.id);
  EXPECT_FALSE(copy->last_used.has_value());
  // Passwords are stored by profile id, so the copy needs its own entry under the new id.
  EXPECT_EQ(store->password(copy->id), "secret");
  EXPECT_EQ(store->duplicate("missing").error().text(), "Connection not found");

  store->touch(prod.id);
  auto touched = store->get(prod.id);
  ASSERT_TRUE(touched && touched->last_used);
  // A UTC time with no fraction or with exactly 3, 6 or 9 digits of it.
  static const std::regex rfc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  EXPECT_TRUE(std::regex_match(*touched->last_used, rfc)) << *touched->last_used;
}

TEST_F(ConnectionStoreTest, ExportAndImport) {
  auto store = open();
  auto a = profile("A", "G1"), b = profile("B");
  ASSERT_TRUE(store->save(a).ok());
  ASSERT_TRUE(store->save(b).ok());
  ASSERT_TRUE(store->save_group({"G1", "#111111", true}).ok());
  ASSERT_TRUE(store->save_group({"Unused", "#222222", false}).ok());
  // An empty id list exports all profiles. Groups go along if an exported profile uses them, so
  // `Unused` is left out.
  const std::string all = store->export_text({});
  EXPECT_NE(all.find("\"#111111\""), std::string::npos);
  EXPECT_EQ(all.find("Unused"), std::string::npos);

  // Every id already exists: all come in under new ids, existing groups stay.
  auto count = store->import_text(all);
  ASSERT_TRUE(count.ok()) << count.error().text();
  EXPECT_EQ(*count, 2u);
  auto list = store->list();
  // Two originals followed by two imported copies. `G1` isn't added a second time, which leaves
  // the two groups counted below.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_NE(list[2].id, a.id);
  EXPECT_EQ(list[2].group, "G1");
  EXPECT_EQ(store->groups().size(), 2u);

  // Valid JSON without profiles imports nothing and succeeds; text that isn't JSON is an error.
  EXPECT_EQ(*store->import_text("[]"), 0u);
  EXPECT_EQ(*store->import_text("{}"), 0u);
  auto bad = store->import_text("nope");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text().rfind("Not a Tavix connections file: ", 0), 0u) << bad.error().text();
}

TEST_F(ConnectionStoreTest, UnwritableFolderReturnsTheErrorAndKeepsTheChange) {
  fs::path blocker = dir.path() / "not-a-folder";
  spit(blocker, "x");
  // The parent of this path is a regular file, so the folder can't be created and the write must
  // fail.
  auto store = ConnectionStore::open_at(blocker / "connections.json", secrets);
  auto status = store->save(profile("A"));
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().is_message());
  EXPECT_EQ(store->list().size(), 1u);
}

// A save killed midway leaves its temporary file: the next open removes
// those of processes that are gone, and nothing else.
TEST_F(ConnectionStoreTest, OpenRemovesTemporariesOfProcessesThatAreGone) {
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  // `_exit` skips the exit handlers and stream buffers copied from the parent, which would
  // otherwise run or be flushed twice.
  if (gone == 0) _exit(0);
  // Until it is waited for, an ended child still holds its process id and could pass for a live
  // process.
  waitpid(gone, nullptr, 0);
  const std::string own = std::to_string(getpid()), live = std::to_string(getppid()), dead = std::to_string(gone);
  struct Case {
    std::string name;
    bool stays;
  };
  // A file is removed if its name is the store's own prefix followed by nothing but the id of an
  // ended process. An `x` before the number, a missing number or another base name keeps it.
  const Case cases[] = {
      {"connections.tmp-" + dead, false},
      {"connections.tmp-" + own, true},
      {"connections.tmp-" + live, true},
      {"connections.tmp-x" + dead, true},
      {"connections.tmp-", true},
      {"other.tmp-" + dead, true},
      {"connections.json.bad-20240101-000000", true},
  };
  for (const auto& c : cases) spit(dir.path() / c.name, "{}");
  (void)open();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.name), c.stays) << c.name;
}

TEST_F(ConnectionStoreTest, KillDuringSavesLeavesAParseableFile) {
  // Puts a complete file in place first, so even a kill before the child's first save leaves
  // something to parse.
  ASSERT_TRUE(open()->save(profile("seed")).ok());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto store = ConnectionStore::open_at(file, tavix_core::memory_secret_store());
    // Never ends by itself. Each round adds a profile under a new id, so the file keeps growing
    // until the parent kills the child.
    for (int i = 0;; ++i) {
      auto p = profile(std::string(200, 'a' + i % 26));
      (void)store->save(p);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // Parsed directly, because opening a store would set a damaged file aside and hide the damage.
  auto parsed = tavix_core::config::parse_store_file(slurp(file));
  ASSERT_TRUE(parsed.ok()) << parsed.error().text();
  EXPECT_GE(parsed->connections.size(), 1u);
}

}  // namespace

namespace {

TEST(ConnectionStoreSpecial, ASpecialFileOpensEmpty) {
  // Opening some special files, such as a FIFO without a writer, can block forever, so the call
  // goes through `reads_in_time` instead of running directly.
  tavix_test::with_each_special("connections.json", [](const fs::path& path, tavix_test::Special) {
    EXPECT_TRUE(tavix_test::reads_in_time(
        [&] { return ConnectionStore::open_at(path, tavix_core::memory_secret_store())->list().empty(); }));
  });
}

}  // namespace
