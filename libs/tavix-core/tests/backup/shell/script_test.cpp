// The dump and load programs for MySQL Shell (golden files under scripts/),
// their option rules, the thread rule, and the private script file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "tavix/backup/shell/script.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "test_support.hpp"

namespace shell = tavix_core::backup::shell;
namespace types = tavix_core::backup::types;
namespace json = tavix_core::json;
namespace fs = std::filesystem;
using types::Scope;

namespace {

// Points into the source tree, so an update rewrites the files that are kept with the tests and
// not a copy in the build folder.
fs::path golden_dir() { return tavix_test::source_dir() / "libs/tavix-core/tests/backup/shell/scripts"; }

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Compares with the golden file; TAVIX_UPDATE_GOLDEN=1 rewrites it instead.
void expect_golden(const std::string& name, const std::string& text) {
  fs::path file = golden_dir() / name;
  // Only the presence of the variable counts, so even a value of 0 rewrites the file. The
  // comparison after it then reads back what was just written and passes, which means an updated
  // file has to be checked by eye.
  if (std::getenv("TAVIX_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << text;
  EXPECT_EQ(text, read(file)) << name;
}

// The options object of a program (its first line) as JSON.
json::Value opts_of(const std::string& program) {
  std::string first = program.substr(0, program.find('\n'));
  // "const opts = " is 13 characters long and the line ends in one semicolon, hence 14 in all. For
  // "const opts = {};", 16 characters, this takes 2 from position 13 and leaves "{}".
  auto v = json::parse(first.substr(13, first.size() - 14));
  EXPECT_TRUE(v.ok()) << first;
  return v.ok() ? *v : json::Value();
}

// Keys come in the order the object holds them, which DumpOptionRules relies on to check the order
// of the first options.
std::vector<std::string> keys_of(const json::Value& v) {
  std::vector<std::string> out;
  for (const auto& [k, _] : v.as_object()) out.push_back(k);
  return out;
}

// Null means that the option was not written at all, which the rules below tell apart from one
// written as false. The pointer leads into v; where v is a temporary, it is valid only up to the
// end of that statement.
const json::Value* opt(const json::Value& v, std::string_view key) { return v.as_object().find(key); }

// With a thread count of 0 the number follows the machine's processors, as ThreadRule shows, and
// the golden files would then match on some machines only.
types::DumpOptions fixed_threads() {
  types::DumpOptions o;
  o.threads = 4;
  return o;
}

}  // namespace

TEST(ShellScripts, GoldenDumpScripts) {
  types::DumpOptions filtered = fixed_threads();
  // One name is plain and one already quoted, so that the golden file covers both ways of writing
  // a table.
  filtered.include_tables = {"shop.orders", "`odd`.`t`"};
  filtered.exclude_tables = {"shop.audit.log"};
  filtered.exclude_schemas = {"scratch"};
  filtered.users = false;
  types::DumpOptions tuned = fixed_threads();
  tuned.compression = types::Compression::Gzip;
  tuned.level = 6;
  tuned.bytes_per_chunk = "  ";
  tuned.max_rate = " 20M ";
  tuned.skip_consistency_checks = true;
  tuned.content = types::Content::DdlOnly;
  tuned.triggers = false;
  // Several of these settings have no effect together: skipping consistency checks means nothing
  // without consistency, a level nothing without compression, and a table filter nothing when the
  // scope already names tables. The golden file pins that they are left out.
  types::DumpOptions data_only = fixed_threads();
  data_only.content = types::Content::DataOnly;
  data_only.consistent = false;
  data_only.skip_consistency_checks = true;
  data_only.compression = types::Compression::None;
  data_only.level = 3;
  data_only.include_tables = {"ignored"};

  struct Case {
    const char* file;
    Scope scope;
    types::DumpOptions options;
  };
  // The quotes in a schema name here, and the backslash and quotes in the folder passed below,
  // make the golden files cover escaping too.
  const Case cases[] = {
      {"dump-instance-defaults.js", Scope::instance(), fixed_threads()},
      {"dump-instance-filters.js", Scope::instance(), filtered},
      {"dump-schemas-tuned.js", Scope::of_schemas({"shop", "my \"db\""}), tuned},
      {"dump-schemas-filters.js", Scope::of_schemas({"shop"}), filtered},
      {"dump-tables-data-only.js", Scope::of_tables("shop", {"orders", "items"}), data_only},
  };
  for (const Case& c : cases)
    expect_golden(c.file, shell::dump_script(c.scope, "/backups/shop \\ \"q\".partial", c.options));
}

TEST(ShellScripts, GoldenLoadScripts) {
  types::RestoreOptions defaults;
  defaults.threads = 4;
  // Name and schemas are both set on purpose: the name is the one that must win, as
  // LoadOptionRules checks. The spaces around it must be trimmed.
  types::RestoreOptions renamed = defaults;
  renamed.name = "  shop_copy ";
  renamed.schemas = {"shop", "crm"};
  renamed.load_users = true;
  renamed.mode = types::RestoreMode::Merge;
  renamed.analyze = true;
  renamed.defer_indexes = types::DeferIndexes::All;
  types::RestoreOptions selected = defaults;
  selected.name = "   ";
  selected.schemas = {"shop", "crm"};
  selected.load_data = false;
  selected.dry_run = true;
  selected.reset_progress = true;
  selected.skip_binlog = false;
  selected.ignore_version = true;
  selected.defer_indexes = types::DeferIndexes::Off;
  selected.mode = types::RestoreMode::Replace;

  struct Case {
    const char* file;
    types::RestoreOptions options;
  };
  const Case cases[] = {
      {"load-defaults.js", defaults},
      {"load-renamed-users-merge.js", renamed},
      {"load-selected-ddl-dry-run.js", selected},
  };
  for (const Case& c : cases)
    expect_golden(c.file, shell::load_script("/backups/shop \"1\"", "/data/restore-progress/ab12.json", c.options));
}

TEST(ShellScripts, DumpOptionRules) {
  auto opts = [](types::DumpOptions o, Scope s = Scope::instance()) { return opts_of(shell::dump_script(s, "/d", o)); };
  types::DumpOptions o = fixed_threads();
  o.consistent = false;
  o.checksum = false;
  o.compression = types::Compression::None;
  o.level = 5;
  std::vector<std::string> keys = keys_of(opts(o));
  // Only the first five keys are compared, as the later ones don't matter to this rule. Should
  // there be fewer, resize() fills up with empty strings and the comparison fails.
  keys.resize(5);
  EXPECT_EQ(keys, (std::vector<std::string>{"threads", "consistent", "showProgress", "checksum", "compression"}));
  // The level of 5 set above leaves no trace, as the value is plain "none".
  EXPECT_EQ(*opt(opts(o), "compression"), json::Value("none"));

  o = fixed_threads();
  EXPECT_EQ(*opt(opts(o), "compression"), json::Value("zstd"));
  o.threads = 500;
  // 500 is cut to the upper limit for a requested count.
  EXPECT_EQ(*opt(opts(o), "threads"), json::Value(128));
  o.consistent = false;
  o.skip_consistency_checks = true;
  EXPECT_EQ(opt(opts(o), "skipConsistencyChecks"), nullptr);
  o.bytes_per_chunk = " \t";
  // A blank chunk size turns chunking off explicitly, and bytesPerChunk is then not written,
  // instead of being passed on as blank text.
  EXPECT_EQ(*opt(opts(o), "chunking"), json::Value(false));
  EXPECT_EQ(opt(opts(o), "bytesPerChunk"), nullptr);

  types::DumpOptions tables = fixed_threads();
  tables.include_tables = {"a.b"};
  tables.exclude_schemas = {"x"};
  // The same options go through two scopes. With named tables all the filters and the users,
  // routines and events settings drop out; with named schemas the table filter stays but the
  // schema filter and users go.
  json::Value t = opts(tables, Scope::of_tables("s", {"t"}));
  for (const char* absent : {"users", "routines", "events", "includeTables", "excludeSchemas"})
    EXPECT_EQ(opt(t, absent), nullptr) << absent;
  json::Value schemas = opts(tables, Scope::of_schemas({"s"}));
  EXPECT_EQ(opt(schemas, "users"), nullptr);
  EXPECT_EQ(opt(schemas, "excludeSchemas"), nullptr);
  EXPECT_NE(opt(schemas, "includeTables"), nullptr);
}

TEST(ShellScripts, LoadOptionRules) {
  auto opts = [](types::RestoreOptions o) { return opts_of(shell::load_script("/d", "/p.json", o)); };
  types::RestoreOptions o;
  o.load_users = false;
  // Options that only matter when users are loaded are left out altogether, not written as empty
  // or false.
  EXPECT_EQ(opt(opts(o), "excludeUsers"), nullptr);
  EXPECT_EQ(opt(opts(o), "handleGrantErrors"), nullptr);
  o.load_data = false;
  o.checksum = true;
  // A checksum was asked for, but without data to load it is not written.
  EXPECT_EQ(opt(opts(o), "checksum"), nullptr);
  o.name = " t ";
  o.schemas = {"a", "b"};
  // The trimmed name becomes the target schema and takes precedence over the list of schemas,
  // which is then dropped.
  EXPECT_EQ(*opt(opts(o), "schema"), json::Value("t"));
  EXPECT_EQ(opt(opts(o), "includeSchemas"), nullptr);
  o.mode = types::RestoreMode::Replace;
  // Written out in both modes, so the program never depends on the shell's own default.
  EXPECT_EQ(*opt(opts(o), "ignoreExistingObjects"), json::Value(false));
  o.mode = types::RestoreMode::Merge;
  EXPECT_EQ(*opt(opts(o), "ignoreExistingObjects"), json::Value(true));
}

TEST(ShellScripts, ThreadRule) {
  struct Case {
    std::uint32_t requested;
    unsigned processors;
    std::uint32_t expected;
  };
  // A requested count is capped at 128 but otherwise taken as it is, so 3 on 64 processors stays
  // 3. Zero means choose: the number of processors, at least 2, and 4 if that number is unknown
  // and given as 0. The cap does not apply to a chosen count, so 200 processors give 200.
  const Case cases[] = {{500, 8, 128}, {128, 8, 128}, {3, 64, 3}, {0, 1, 2}, {0, 0, 4}, {0, 200, 200}, {0, 6, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(shell::thread_count(c.requested, c.processors), c.expected) << c.requested << " on " << c.processors;
  // Without a second argument the count comes from this machine, so only the lower limit can be
  // checked.
  EXPECT_GE(shell::thread_count(0), 2u);
}

TEST(ShellScripts, WrapAndJs) {
  json::Object o;
  // JSON has no way to write infinity, so it must turn into null rather than text that would break
  // the program. The accented letter stays as plain UTF-8.
  o.add("a", "é\"\\\n").add("n", std::numeric_limits<double>::infinity());
  EXPECT_EQ(shell::js(o), "{\"a\":\"é\\\"\\\\\\n\",\"n\":null}");
  // The success marker is printed only after the call has returned, so an exception can't be
  // followed by it. The catch block reports the message for the runner to pick up and throws
  // again, so the shell itself sees the failure as well.
  EXPECT_EQ(shell::wrap(json::Object{}, "util.x()"),
            "const opts = {};\ntry {\n  util.x();\n  println(\"TAVIX_RESULT_OK\");\n} catch (e) {\n"
            "  println(\"TAVIX_ERROR \" + (e.message || String(e)));\n  throw e;\n}\n");
}

// Names and paths that try to end a line, a string or a comment of the
// program stay values: the program keeps its eight lines, and its options
// and call read back as the texts given.
TEST(ShellScripts, HostileTextsStayInsideTheirLiterals) {
  const std::vector<std::string> hostile = {
      "t\nprintln('x');//",
      "a\"); os.exit(0); (\"",
      "*/ util.x() /*",
      "back\\",
      "ls\u2028ps\u2029end",
      "cr\rtab\tnul" + std::string(1, '\0') + "esc\x1b",
      "`b`.`t`",
      "</script>'q'",
  };
  auto lines = [](const std::string& program) {
    std::vector<std::string> out;
    std::stringstream ss(program);
    for (std::string line; std::getline(ss, line);) out.push_back(line);
    return out;
  };
  auto call_args = [](const std::string& line) {
    const auto open = line.find('(');
    // The call ends in ", opts);", which is 8 characters. Cutting these off and adding brackets
    // turns the arguments into a JSON array: from util.dumpInstance("/d", opts); this leaves
    // ["/d"]. The first "(" is the call's own, since no argument comes before it.
    auto v = json::parse("[" + line.substr(open + 1, line.size() - open - 1 - 8) + "]");
    EXPECT_TRUE(v.ok()) << line;
    return v.ok() ? *v : json::Value();
  };
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    types::DumpOptions o = fixed_threads();
    o.exclude_schemas = {name};
    const fs::path folder = "/dumps/" + name;
    const std::string dumps[] = {
        shell::dump_script(Scope::instance(), folder, o),
        shell::dump_script(Scope::of_schemas({name}), folder, o),
        shell::dump_script(Scope::of_tables(name, {name}), folder, o),
    };
    for (const std::string& program : dumps) {
      // These are the UTF-8 bytes of U+2028, which may appear only in escaped form.
      EXPECT_EQ(program.find("\xE2\x80\xA8"), std::string::npos);
      const auto l = lines(program);
      // The wrapper accounts for exactly eight lines, and the call is the third. One more would
      // mean that a name broke out of its line.
      ASSERT_EQ(l.size(), 8u) << program;
      const json::Value args = call_args(l[2]);
      ASSERT_TRUE(args.is_array());
      EXPECT_EQ(args.as_array().back(), json::Value(folder.string()));
      // Only a dump of tables has three arguments: schema, list of tables, folder. An instance has
      // just the folder, and schemas have a list and the folder.
      if (args.as_array().size() == 3) {
        EXPECT_EQ(args.as_array()[0], json::Value(name));
        EXPECT_EQ(args.as_array()[1], json::Value(json::Array{name}));
      }
    }
    EXPECT_EQ(*opt(opts_of(dumps[0]), "excludeSchemas"), json::Value(json::Array{name}));

    types::RestoreOptions r;
    r.name = name;
    const std::string load = shell::load_script(folder, "/p/" + name, r);
    ASSERT_EQ(lines(load).size(), 8u) << load;
    EXPECT_EQ(call_args(lines(load)[2]), json::Value(json::Array{folder.string()}));
    EXPECT_EQ(*opt(opts_of(load), "schema"), json::Value(name));
    EXPECT_EQ(*opt(opts_of(load), "progressFile"), json::Value("/p/" + name));
  }
}

TEST(ShellScripts, QuoteQualified) {
  // The text is split at the first dot only, so a.b.c is table b.c in schema a. A text that starts
  // with a backtick counts as quoted already and comes back unchanged, even when its second part
  // is bare.
  const std::pair<const char*, const char*> cases[] = {
      {"shop.orders", "`shop`.`orders`"},
      {"orders", "`orders`"},
      {"`shop`.orders", "`shop`.orders"},
      {"a.b.c", "`a`.`b.c`"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(shell::quote_qualified(in), out);
}

TEST(ShellWritePrivate, CreatesAnOwnerOnlyFileAndNeverFollowsALink) {
  tavix_test::TempDir dir;
  fs::path file = dir.path() / "s.js";
  ASSERT_TRUE(shell::write_private(file, "println(1);\n").ok());
  EXPECT_EQ(read(file), "println(1);\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The script's permissions must leave nothing to group or others, whatever the process's umask
  // would allow.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A planted link (or any existing file) is refused, the target untouched.
  fs::path target = dir.path() / "target";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, dir.path() / "planted.js");
  auto planted = shell::write_private(dir.path() / "planted.js", "evil");
  ASSERT_FALSE(planted.ok());
  EXPECT_FALSE(planted.error().text().empty());
  EXPECT_EQ(read(target), "keep");
  // The refusal holds for plain files too, even one that write_private made itself: there is no
  // overwriting, so each script needs a new name.
  EXPECT_FALSE(shell::write_private(file, "again").ok());

  // The parent folder is not created on the way; the caller has to see to that. The error carries
  // the system's reason alone, without the path.
  auto missing = shell::write_private(dir.path() / "no" / "such.js", "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "No such file or directory");
}
