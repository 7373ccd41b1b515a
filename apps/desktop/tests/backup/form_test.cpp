// The Back Up form: its derived texts (label, estimate, summary, free-space
// hint, status), the scope list's rules, search and selection, and the
// form's chips, boxes and buttons clicked offscreen by element id.
#include "backup/model/form_facts.hpp"
#include "backup/model/search.hpp"
#include "backup/view/backup_form.hpp"
#include "backup/view/dropdown.hpp"
#include "backup/view/scope_list.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "view_fixture.hpp"
#include "widgets/widgets.hpp"

namespace {

using namespace bk_test;
using tavix_core::backup::types::Compression;
using tavix_core::backup::types::Content;
namespace pf = tavix::backup::preflight;

// Tests the backup form at two levels. The BackupFormFacts and ScopeSearch tests fill plain
// structs and compare the derived texts, sizes, states and search matches with tables of expected
// values. The BackupFormWidget tests put a real form over a view model whose loads, timers and
// preflights are queued in exec_, so a test decides when each answer arrives. There, a click or a
// direct state change alters v_->backup, sync() redraws the form from it, and the assertions read
// widgets, state or the queues. The two small builders below supply sizes and checks to both
// levels.
bk::bdb::SchemaSize sized(std::string name, std::uint64_t bytes, bool system = false, std::uint64_t tables = 0,
                          std::uint64_t rows = 0) {
  // The struct's order differs from the parameters': sized("shop", 1536, false, 3, 9999) becomes
  // {"shop", 3, 9999, 1536, false}. Three of the fields are plain numbers, so a swap here would
  // still compile and only show up as wrong texts.
  return {std::move(name), tables, rows, bytes, system};
}

// Sets only title and level, the two parts these tests depend on. Levels 0 and 1 leave the form
// ready, 2 is a warning that still allows a start, and 3 blocks it.
pf::Check check(std::string title, std::uint8_t level) {
  pf::Check c;
  c.title = std::move(title);
  c.level = level;
  return c;
}

// The expected texts pin the arithmetic. 1,000,000,000 bytes is 953.67 MB, shown as 954; the zstd
// guess of 191 MB is about a fifth of that, while the uncompressed case goes from 150 to 120 MB.
// The time fits 120,000,000 bytes a second (1e9 gives 8.33 s) with a floor of 3 s, which is why
// 150 MB and 0 B both show 3.00 s.
TEST(BackupFormFacts, EstimateOfTheChosenSize) {
  struct Case {
    std::uint64_t bytes;
    Compression compression;
    std::string shown;
  };
  const Case cases[] = {
      {1'000'000'000, Compression::Zstd, "Everything \u00b7 954 MB \u2192 ~191 MB \u00b7 ~8.33 s"},
      {5'368'709'120, Compression::Gzip, "Everything \u00b7 5.0 GB \u2192 ~1.2 GB \u00b7 ~44.74 s"},
      {157'286'400, Compression::None, "Everything \u00b7 150 MB \u2192 ~120 MB \u00b7 ~3.00 s"},
      {0, Compression::Zstd, "Everything \u00b7 0 B \u2192 ~0 B \u00b7 ~3.00 s"},
  };
  for (const Case& c : cases) {
    bk::BackupForm f;
    f.scope_kind = bk::ScopeKind::Everything;
    // The system database is there to be left out: with shop at 0 bytes the text must still say 0
    // B, not 777 B.
    f.databases = {sized("shop", c.bytes), sized("mysql", 777, true)};
    f.options.compression = c.compression;
    EXPECT_EQ(bk::estimate(f), c.shown) << c.bytes;
  }
  bk::BackupForm empty;
  empty.scope_kind = bk::ScopeKind::Everything;
  EXPECT_EQ(bk::estimate(empty), "Everything \u00b7 0 B \u2192 ~0 B \u00b7 ~3.00 s") << "no sizes loaded yet";
}

// The label and the byte count treat a missing database differently. With shop, mysql and "gone"
// chosen, the label counts three names, but the size is 100 + 7 + 0 = 107. System databases count
// when chosen by name, yet Everything skips them: 100 + 200 = 300.
TEST(BackupFormFacts, ScopeLabelAndSize) {
  struct Case {
    const char* what;
    bk::ScopeKind kind;
    std::set<std::string> dbs;
    std::optional<std::string> schema;
    std::set<std::string> tables;
    std::optional<std::string> label;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"nothing chosen", bk::ScopeKind::Databases, {}, std::nullopt, {}, std::nullopt, 0},
      {"one database is named", bk::ScopeKind::Databases, {"shop"}, std::nullopt, {}, std::string("shop"), 100},
      {"chosen system databases count; missing ones add nothing",
       bk::ScopeKind::Databases,
       {"shop", "mysql", "gone"},
       std::nullopt,
       {},
       std::string("3 databases"),
       107},
      {"everything counts the non-system ones",
       bk::ScopeKind::Everything,
       {},
       std::nullopt,
       {},
       std::string("Everything"),
       300},
      {"one table", bk::ScopeKind::Tables, {}, std::string("shop"), {"a"}, std::string("shop \u00b7 1 table"), 10},
      {"two tables",
       bk::ScopeKind::Tables,
       {},
       std::string("shop"),
       {"a", "b"},
       std::string("shop \u00b7 2 tables"),
       30},
      {"a database without tables", bk::ScopeKind::Tables, {}, std::string("shop"), {}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    bk::BackupForm f;
    // All cases share the same loaded lists, so the expected sizes can be added up from here;
    // tables a and b hold 10 and 20 bytes, giving 30 for both.
    f.databases = {sized("shop", 100), sized("crm", 200), sized("mysql", 7, true)};
    f.tables = {{"a", 1, 10, ""}, {"b", 1, 20, ""}};
    f.scope_kind = c.kind;
    f.selected_databases = c.dbs;
    f.table_schema = c.schema;
    f.selected_tables = c.tables;
    EXPECT_EQ(bk::scope_label(f), c.label) << c.what;
    EXPECT_EQ(bk::selected_bytes(f), c.bytes) << c.what;
    // A scope without a label is the same condition that makes the form ask for a choice,
    // including a table scope whose database is set but has no table ticked.
    if (!c.label) {
      EXPECT_EQ(bk::form_status(f), bk::FormStatus::PickSomething) << c.what;
    }
  }
}

// Zero threads means automatic: the processor count is used, raised to at least 2 (1 gives 2, 8
// gives 8), and an unknown count of 0 gives 4. An explicit number is shown as it is, so 6 stays 6
// even on one processor. Turning checksums off drops that part of the text, whereas turning
// consistency off replaces its part with "not consistent".
TEST(BackupFormFacts, OptionsSummary) {
  struct Case {
    const char* what;
    std::uint32_t threads;
    unsigned processors;
    std::function<void(bk::types::DumpOptions&)> set;
    std::string shown;
  };
  const auto keep = [](bk::types::DumpOptions&) {};
  const Case cases[] = {
      {"automatic on one processor", 0, 1, keep, "zstd \u00b7 2 threads \u00b7 consistent snapshot \u00b7 checksums"},
      {"automatic on eight", 0, 8, keep, "zstd \u00b7 8 threads \u00b7 consistent snapshot \u00b7 checksums"},
      {"automatic, unknown count", 0, 0, keep, "zstd \u00b7 4 threads \u00b7 consistent snapshot \u00b7 checksums"},
      {"a count no chip offers", 6, 1,
       [](bk::types::DumpOptions& o) {
         o.compression = Compression::Gzip;
         o.consistent = false;
         o.checksum = false;
         o.content = Content::DdlOnly;
       },
       "gzip \u00b7 6 threads \u00b7 not consistent \u00b7 schema only"},
      {"data only", 2, 1,
       [](bk::types::DumpOptions& o) {
         o.compression = Compression::None;
         o.content = Content::DataOnly;
       },
       "none \u00b7 2 threads \u00b7 consistent snapshot \u00b7 checksums \u00b7 data only"},
  };
  for (const Case& c : cases) {
    // Each case starts from default options, so the three automatic rows also pin the defaults:
    // zstd, a consistent snapshot and checksums on.
    bk::types::DumpOptions o;
    o.threads = c.threads;
    c.set(o);
    EXPECT_EQ(bk::options_summary(o, c.processors), c.shown) << c.what;
  }
}

// The hint takes the first check whose title ends in "free on the destination disk" and puts that
// title before the fixed sentence; the second match, 3 GB, is ignored. That ending is 28 bytes
// long, so the 27-byte title without its "f" tests a title too short to hold it. The status turns
// to Problems from level 2 upwards.
TEST(BackupFormFacts, FreeSpaceHintAndStatus) {
  const std::string rest = "A new folder per run; it's named \u201c.partial\u201d until the dump is verified.";
  struct Case {
    const char* what;
    std::optional<std::vector<pf::Check>> checks;
    std::string hint;
    bk::FormStatus status;
  };
  const Case cases[] = {
      {"no preflight: checking", std::nullopt, rest, bk::FormStatus::Ready},
      {"the first free-space title",
       std::vector<pf::Check>{check("MySQL 8.0", 0), check("12.0 GB free on the destination disk", 1),
                              check("3 GB free on the destination disk", 1)},
       "12.0 GB free on the destination disk. " + rest, bk::FormStatus::Ready},
      {"the 28 bytes alone match", std::vector<pf::Check>{check("free on the destination disk", 0)},
       "free on the destination disk. " + rest, bk::FormStatus::Ready},
      {"a shorter title never matches", std::vector<pf::Check>{check("ree on the destination disk", 0)}, rest,
       bk::FormStatus::Ready},
      {"a warning is a problem", std::vector<pf::Check>{check("Slow disk", 2)}, rest, bk::FormStatus::Problems},
      {"a blocking check is a problem", std::vector<pf::Check>{check("No space", 3)}, rest, bk::FormStatus::Problems},
  };
  for (const Case& c : cases) {
    bk::BackupForm f;
    // Something must be chosen, or the status would be PickSomething whatever the checks say. The
    // name alone is enough; no database list is loaded here.
    f.selected_databases = {"shop"};
    // Without checks the preflight stays unset, which is a different state from a finished
    // preflight with an empty list of checks. An unset one still counts as Ready here.
    if (c.checks) {
      f.preflight = pf::Preflight{};
      f.preflight->checks = *c.checks;
    }
    EXPECT_EQ(bk::folder_hint(f.preflight), c.hint) << c.what;
    EXPECT_EQ(bk::form_status(f), c.status) << c.what;
  }
}

// The first box is users, which shows as ticked only for Everything. The other boxes keep their
// ticks in the Tables scope even where they are disabled, so checked and enabled have to be
// compared separately.
TEST(BackupFormFacts, IncludeBoxesPerScope) {
  struct Case {
    bk::ScopeKind kind;
    std::vector<bool> checked, enabled;
  };
  const Case cases[] = {
      {bk::ScopeKind::Everything, {true, true, true, true}, {true, true, true, true}},
      {bk::ScopeKind::Databases, {false, true, true, true}, {false, true, true, true}},
      {bk::ScopeKind::Tables, {false, true, true, true}, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    bk::BackupForm f;
    f.scope_kind = c.kind;
    std::vector<bool> checked, enabled;
    for (const auto& b : bk::include_boxes(f)) {
      checked.push_back(b.checked);
      enabled.push_back(b.enabled);
    }
    EXPECT_EQ(checked, c.checked) << static_cast<int>(c.kind);
    EXPECT_EQ(enabled, c.enabled) << static_cast<int>(c.kind);
    // The first box may show unticked while the option behind it stays true, so going back to
    // Everything brings the tick back without the user setting it again.
    EXPECT_TRUE(f.options.users) << "a disabled box keeps its flag";
  }
}

// Matching is a substring test after lower-casing both the name and the search, beyond ASCII as
// well: the Greek capitals match their small letters. Accents are not folded, so "cafe" doesn't
// find "café", and an empty search matches any name.
TEST(ScopeSearch, UnicodeLowerCasingOnBothSides) {
  struct Case {
    const char* name;
    const char* search;
    bool match;
  };
  const Case cases[] = {
      {"\u00c9cole", "\u00e9CO", true},
      {"STRASSE", "strasse", true},
      {"\u0391\u0398\u0397\u039d\u0391", "\u03b8\u03b7", true},
      {"shop", "SHOPS", false},
      {"anything", "", true},
      {"caf\u00e9", "cafe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(bk::name_matches(c.name, c.search), c.match) << c.name << " / " << c.search;
}

// Brings the form to its usual starting point: connection chosen, password answered, three
// ordinary databases and one system database loaded, nothing selected.
class BackupFormWidget : public BackupViewModel {
 protected:
  void SetUp() override {
    v_ = make();
    v_->choose_connection(std::string("a"));
    answer_password("a", std::string("pw"));
    ASSERT_FALSE(exec_->schema_loads.empty());
    // Answers the latest queued load by calling its stored callback. The sizes sit on a rounding
    // edge: the ordinary three add up to 156,159 bytes, just under 152.5 KB, so the notice says
    // 152 KB. Counting mysql's 5 bytes as well would pass that edge.
    exec_->schema_loads.back().second(std::vector<bk::bdb::SchemaSize>{sized("shop", 1536, false, 3, 9999),
                                                                       sized("\u00c9cole", 1023, false, 1, 12345),
                                                                       sized("crm", 153600), sized("mysql", 5, true)});
    // Drops the timers queued while connecting, so tests that count timers see only those caused
    // by their own clicks.
    exec_->timers.clear();
    form_ = std::make_unique<bk::BackupFormView>(*v_);
    form_->resize(760, 1200);
    form_->show();
    form_->sync();
  }
  // Finds a child by object name and also by type, so a right id with the wrong W fails too. A
  // function that returns a value can't use ASSERT, so a miss is recorded as a failure and null is
  // returned.
  template <class W = QWidget>
  W* at(const char* id) {
    auto* w = form_->findChild<W*>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // The sync after the click matters: the widgets are brought in line with the changed state
  // there, so assertions can follow at once. After changing v_ directly, a test has to call sync()
  // itself.
  void click(const char* id) {
    QTest::mouseClick(at(id), Qt::LeftButton);
    form_->sync();
  }
  std::vector<std::string> row_names() const {
    std::vector<std::string> out;
    for (auto* r : form_->scope()->rows()) out.push_back(r->name().toStdString());
    return out;
  }
  // The form is built on a reference to *v_ and is declared after it, so it is destroyed first and
  // never outlives the view model.
  std::unique_ptr<bk::BackupView> v_;
  std::unique_ptr<bk::BackupFormView> form_;
};

TEST_F(BackupFormWidget, ScopeListRulesInOrder) {
  // Databases: system ones are never listed; rows carry their details.
  EXPECT_EQ(row_names(), (std::vector<std::string>{"shop", "\u00c9cole", "crm"}));
  // Row ids are positions in the list as shown, in load order. The two rows bracket the number
  // format: 9,999 is written out, 12,345 becomes 12.3K.
  auto* first = at<bk::ScopeRow>("sch-0");
  EXPECT_EQ(first->detail()->text(), "3 tables \u00b7 ~9,999 rows");
  EXPECT_EQ(at<bk::ScopeRow>("sch-1")->detail()->text(), "1 tables \u00b7 ~12.3K rows");
  EXPECT_EQ(form_->scope()->list_box()->objectName(), "schema-list");

  // A reload over a filled list keeps it; an empty one shows the busy line; an error wins.
  v_->backup.loading_databases = true;
  form_->sync();
  EXPECT_EQ(form_->scope()->message(), nullptr);
  EXPECT_EQ(form_->scope()->rows().size(), 3u);
  // Saved so the list can be put back after the empty and error states; the Everything notice
  // further down counts these entries.
  auto kept = v_->backup.databases;
  v_->backup.databases.clear();
  form_->sync();
  ASSERT_NE(qobject_cast<bk::render::ReadyLine*>(form_->scope()->message()), nullptr);
  EXPECT_TRUE(form_->scope()->list_box()->isHidden());
  // loading_databases is still true here, so this shows the error taking precedence over the busy
  // line and not just replacing an empty list.
  v_->backup.databases_error = "Access denied for user 'x'";
  form_->sync();
  ASSERT_NE(form_->scope()->message(), nullptr);
  EXPECT_NE(form_->scope()->message()->findChild<QLabel*>(), nullptr);
  EXPECT_EQ(form_->scope()->message()->findChild<QLabel*>()->text(), "Access denied for user 'x'");
  v_->backup.databases_error.reset();
  v_->backup.loading_databases = false;
  v_->backup.databases = kept;

  // Everything: the notice counts the non-system databases.
  click("sc-i");
  EXPECT_EQ(v_->backup.scope_kind, bk::ScopeKind::Everything);
  ASSERT_NE(form_->scope()->message(), nullptr);
  EXPECT_EQ(form_->scope()->message()->findChild<QLabel*>()->text(),
            "All 3 databases (152 KB), with users, routines and events.");
  EXPECT_EQ(exec_->timers.size(), 1u) << "a scope chip reruns the preflight";
}

// Select all and Clear act on the rows the search leaves visible. "crm" is chosen but hidden by
// the search "cO", so it must survive both clicks, and it must not affect the button's text
// either.
TEST_F(BackupFormWidget, SearchSelectAllAndClearKeepHiddenChoices) {
  v_->backup.selected_databases = {"crm"};
  auto* search = form_->scope()->search();
  // Keyboard focus needs an active window, so the form is made active first and the test waits for
  // focus before it types.
  QApplication::setActiveWindow(form_.get());
  search->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 2000));
  QTest::keyClicks(search, "c");
  // Syncing between the two keys is the point: if a redraw replaced the input or reset its text,
  // the second key would not end up as "cO".
  form_->sync();
  QTest::keyClicks(search, "O");
  form_->sync();
  EXPECT_EQ(v_->backup.filter, "cO");
  EXPECT_EQ(row_names(), (std::vector<std::string>{"\u00c9cole"}));
  EXPECT_TRUE(search->hasFocus()) << "the input survives the syncs";
  EXPECT_EQ(form_->scope()->select_all()->text(), "Select all");
  click("s-all");
  EXPECT_EQ(v_->backup.selected_databases, (std::set<std::string>{"crm", "\u00c9cole"}));
  EXPECT_EQ(form_->scope()->select_all()->text(), "Clear");
  // With the search on, sch-0 is École, the only visible row; once the search is emptied below,
  // the same id means shop.
  EXPECT_TRUE(at<bk::ScopeRow>("sch-0")->chosen());
  click("s-all");
  EXPECT_EQ(v_->backup.selected_databases, (std::set<std::string>{"crm"})) << "Clear removes only visible ones";
  // A search that matches nothing: an empty box and "Select all".
  search->setText("zzz");
  // setText() doesn't emit textEdited, which Qt sends only for user edits, so the signal is raised
  // by hand to pass the new text on to the filter.
  Q_EMIT search->textEdited("zzz");
  form_->sync();
  EXPECT_TRUE(row_names().empty());
  EXPECT_FALSE(form_->scope()->list_box()->isHidden());
  EXPECT_EQ(form_->scope()->select_all()->text(), "Select all");
  // Widening the search after choosing all visible turns the button back.
  search->setText("");
  Q_EMIT search->textEdited("");
  form_->sync();
  click("sch-0");
  EXPECT_EQ(v_->backup.selected_databases, (std::set<std::string>{"crm", "shop"}));
  EXPECT_EQ(form_->scope()->select_all()->text(), "Select all");
}

// Goes from the empty Tables scope through choosing a database to its loaded tables. Choosing the
// database queues exactly one table load, and the rows appear once the test answers it and syncs.
TEST_F(BackupFormWidget, TablesScopeListsTheChosenDatabasesTablesWithEngineBadges) {
  click("sc-t");
  EXPECT_EQ(form_->scope()->schema_button()->text(), "Choose a database");
  EXPECT_TRUE(form_->scope()->list_box()->isHidden()) << "no table: no box";
  std::vector<std::string> offered;
  for (const auto& item : form_->scope()->schema_button()->items()) offered.push_back(item.key);
  EXPECT_EQ(offered, (std::vector<std::string>{"shop", "\u00c9cole", "crm"}));
  v_->set_table_schema("shop");
  ASSERT_EQ(exec_->table_loads.size(), 1u);
  exec_->table_loads[0].second(std::vector<bk::bdb::TableSize>{
      {"orders", 12345, 2048, "innodb"}, {"legacy", 9999, 1024, "MyISAM"}, {"view_x", 0, 0, ""}});
  form_->sync();
  EXPECT_EQ(row_names(), (std::vector<std::string>{"orders", "legacy", "view_x"}));
  EXPECT_EQ(form_->scope()->list_box()->objectName(), "table-list");
  EXPECT_EQ(at<bk::ScopeRow>("tbl-0")->badge(), nullptr) << "innodb in any case has no badge";
  ASSERT_NE(at<bk::ScopeRow>("tbl-1")->badge(), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(at<bk::ScopeRow>("tbl-1")->badge())->text(), "MyISAM");
  EXPECT_EQ(at<bk::ScopeRow>("tbl-2")->badge(), nullptr) << "no engine, no badge";
  EXPECT_EQ(at<bk::ScopeRow>("tbl-0")->detail()->text(), "~12.3K rows");
  click("tbl-1");
  EXPECT_EQ(v_->backup.selected_tables, (std::set<std::string>{"legacy"}));
  // rfind with position 0 tests for a prefix. Only the label and the chosen size, 1,024 bytes as
  // 1.0 KB, are compared; the compressed size and time after them are left to the estimate test.
  EXPECT_EQ(form_->estimate()->text().toStdString().rfind("shop \u00b7 1 table \u00b7 1.0 KB", 0), 0u)
      << form_->estimate()->text().toStdString();
  v_->set_filter("zzz");
  form_->sync();
  // Differs from the database list, where a search without matches leaves an empty box on screen.
  EXPECT_TRUE(form_->scope()->list_box()->isHidden()) << "a search matching no table leaves the box out";
}

// Each case clicks one control, then checks the option it sets and whether the click queued a new
// preflight. The cases run on one form without a reset, so earlier choices stay in force for later
// ones.
TEST_F(BackupFormWidget, OptionChipsAndBoxesSetTheOptions) {
  click("b-opts");
  ASSERT_TRUE(v_->backup.options_open);
  EXPECT_EQ(exec_->timers.size(), 0u);
  struct Case {
    const char* id;
    bool reruns;
    std::function<bool(const bk::types::DumpOptions&)> holds;
  };
  const Case cases[] = {
      {"thr-3", false, [](const auto& o) { return o.threads == 8; }},
      {"cmp-1", true, [](const auto& o) { return o.compression == Compression::Gzip; }},
      {"chk-3", false, [](const auto& o) { return o.bytes_per_chunk.empty(); }},
      {"ct-d", false, [](const auto& o) { return o.content == Content::DdlOnly; }},
      {"o-fv", true, [](const auto& o) { return o.full_verify; }},
      {"o-cons", true, [](const auto& o) { return !o.consistent; }},
      {"o-users", false, [](const auto& o) { return o.users; }},  // disabled outside Everything
  };
  for (const Case& c : cases) {
    // Cleared before each click, so a timer left by an earlier case can't pass for a rerun caused
    // by this one.
    exec_->timers.clear();
    click(c.id);
    EXPECT_TRUE(c.holds(v_->backup.options)) << c.id;
    EXPECT_EQ(!exec_->timers.empty(), c.reruns) << c.id;
  }
  // Eight threads were chosen in the first case; the chip must still look selected after all the
  // other clicks.
  EXPECT_EQ(at<tavix::widgets::Button>("thr-3")->look(), tavix::widgets::seg_look(true, 30));
  // Values no chip offers select none.
  auto o = v_->backup.options;
  o.threads = 6;
  o.bytes_per_chunk = "128M";
  v_->set_options(o, false);
  form_->sync();
  // The byte array from toUtf8() lives until the end of the whole expression, so its pointer stays
  // valid while at() looks up the id.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(at<tavix::widgets::Button>(tavix::widgets::element_id("thr", i).toUtf8().constData())->look(),
              tavix::widgets::seg_look(false, 30));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(at<tavix::widgets::Button>(tavix::widgets::element_id("chk", i).toUtf8().constData())->look(),
              tavix::widgets::seg_look(false, 30));
  // Users shows checked only for the whole server, and stays set meanwhile.
  EXPECT_FALSE(at<bk::render::CheckBox>("o-users")->checked());
  click("sc-i");
  EXPECT_TRUE(at<bk::render::CheckBox>("o-users")->checked());
  EXPECT_TRUE(at<bk::render::CheckBox>("o-users")->enabled());
}

// Walks one form through its states in order: nothing chosen, waiting for checks, a warning, a
// blocking check, overridden, started. Start needs a finished preflight, and a level 3 check
// disables it until the override is ticked; a level 2 check does neither.
TEST_F(BackupFormWidget, StartWaitsForThePreflightAndOverrideAppearsOnlyForBlockingChecks) {
  // Nothing chosen: the hint and "Nothing selected"; Schedule is dimmed.
  EXPECT_EQ(form_->estimate()->text(), "Nothing selected");
  EXPECT_EQ(qobject_cast<QLabel*>(form_->status())->text(), "Pick what to back up.");
  EXPECT_DOUBLE_EQ(form_->schedule_opacity(), 0.55);
  click("sch-0");
  EXPECT_DOUBLE_EQ(form_->schedule_opacity(), 1.0);
  EXPECT_EQ(form_->blocker()->text(), "Waiting for the preflight checks");
  EXPECT_FALSE(form_->start()->enabled());
  auto* ready = qobject_cast<bk::render::ReadyLine*>(form_->status());
  ASSERT_NE(ready, nullptr);
  EXPECT_TRUE(ready->checking());

  // The click only queued a timer; firing it is what sends the preflight request that the test
  // then answers.
  exec_->fire_timers();
  ASSERT_EQ(exec_->preflights.size(), 1u);
  pf::Preflight warn;
  warn.checks = {check("Slow disk", 2)};
  exec_->preflights[0].second(warn);
  form_->sync();
  EXPECT_TRUE(form_->override_box()->isHidden());
  EXPECT_TRUE(form_->start()->enabled());
  EXPECT_EQ(form_->status()->findChildren<QPushButton*>().size(), 0u) << "no fix buttons on the backup side";

  // Asks for a second run on the same selection, so the change from startable to blocked comes
  // from the new checks alone.
  v_->schedule_backup_preflight();
  exec_->fire_timers();
  pf::Preflight block;
  // The passing check is there for the count: of two checks only the level 3 one is reported,
  // hence "1 blocking problem(s)".
  block.checks = {check("OK", 0), check("No space left", 3)};
  exec_->preflights.back().second(block);
  form_->sync();
  EXPECT_FALSE(form_->override_box()->isHidden());
  EXPECT_FALSE(form_->start()->enabled());
  EXPECT_EQ(form_->blocker()->text(), "Preflight found 1 blocking problem(s)");
  click("b-ovr");
  EXPECT_TRUE(v_->backup.override_blockers);
  EXPECT_TRUE(form_->start()->enabled());
  click("b-start");
  EXPECT_EQ(exec_->started.size(), 1u);
}

}  // namespace
