// The query tab's completion provider and its popup's state.

#include "query/model/sql_completion.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "query/model/completion_menu.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/session/session.hpp"

namespace tavix::query::model {
namespace {

using tavix_core::Driver;

// The session gets null for its pools, so the tables a test sees in completions are those it has
// stored itself with cache_catalog.
std::shared_ptr<tavix_core::Session> session_of(Driver engine) {
  tavix_core::config::ConnectionConfig config;
  config.driver = engine;
  return tavix_core::Session::create(config, "test", std::shared_ptr<tavix_core::driver::postgres::Pools>(), nullptr);
}

// Gives each table two columns, the key id and one named after the table, such as users_name, so
// that a column found in the completions shows which table it came from.
std::shared_ptr<const tavix_core::Catalog> catalog_of(std::string database, std::vector<std::string> tables) {
  auto cat = std::make_shared<tavix_core::Catalog>();
  cat->database = std::move(database);
  for (auto& t : tables) {
    tavix_core::ColumnInfo id;
    id.name = "id";
    id.key = "PRI";
    tavix_core::ColumnInfo name;
    name.name = t + "_name";
    cat->table_columns[t] = {id, name};
    // The name is moved away last, as the column name and the map key above still need it.
    cat->tables.push_back(std::move(t));
  }
  return cat;
}

// The provider shares the two cells with the fixture, so a test acts as the tab by changing
// *database or *databases in place, without building a new provider.
struct Fixture {
  std::shared_ptr<tavix_core::Session> session = session_of(Driver::Mysql);
  std::shared_ptr<std::string> database = std::make_shared<std::string>("shop");
  std::shared_ptr<std::vector<std::string>> databases =
      std::make_shared<std::vector<std::string>>(std::vector<std::string>{"shop", "archive"});
  // Must stay below the three members it is built from, because members are initialised in the
  // order they are declared.
  SqlCompletion provider{session, database, databases};
};

// "|" marks the cursor.
std::vector<CompletionItem> at(const SqlCompletion& p, std::string_view marked) {
  // Each marked text needs its "|": without one, npos + 1 wraps round to 0 and the text would be
  // joined to itself.
  const std::size_t cursor = marked.find('|');
  std::string text(marked.substr(0, cursor));
  text += marked.substr(cursor + 1);
  return p.completions(text, cursor);
}

// The pointer leads into the given vector, so keep the vector in a variable when the item is used
// beyond the same expression. Null means that no item has the label.
const CompletionItem* find(const std::vector<CompletionItem>& items, std::string_view label) {
  for (const auto& i : items)
    if (i.label == label) return &i;
  return nullptr;
}

TEST(SqlCompletion, KeepsTheFirst80InTheEnginesOrderWithSortTexts) {
  Fixture f;
  std::vector<std::string> tables;
  tables.reserve(250);
  // Names run from t249 down to t000, so the order in the catalog is the reverse of the order by
  // name.
  for (int i = 0; i < 250; ++i) tables.push_back(fmt::format("t{:03}", 249 - i));
  auto cat = catalog_of("shop", tables);
  f.session->cache_catalog("shop", cat);
  const std::string text = "SELECT * FROM ";
  tavix_core::complete::CompletionResult engine;
  {
    // The guard covers just the direct call to the engine. The provider is called after it has
    // ended and has to apply the dialect of its session on its own.
    tavix_core::complete::DialectGuard g(Driver::Mysql);
    engine = tavix_core::complete::complete_impl(text, text.size(), cat.get(), *f.databases);
  }
  // With 200 items from the engine, the 80 below can only be the provider's own cut; it also keeps
  // the index into engine.completions in range.
  ASSERT_EQ(engine.completions.size(), 200U);
  const auto items = f.provider.completions(text, text.size());
  ASSERT_EQ(items.size(), 80U);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The index is padded to four digits because sort texts compare as strings: unpadded, "10"
    // would come before "9" and the engine's ranking would be lost.
    EXPECT_EQ(items[i].sort_text, fmt::format("{:04}", i));
    EXPECT_EQ(items[i].label, engine.completions[i].label) << i;
    EXPECT_EQ(items[i].edit.new_text, engine.completions[i].insert) << i;
    // Nothing has been typed after the space, so there is no part of a word to filter by.
    EXPECT_EQ(items[i].filter_text, "");
  }
  EXPECT_EQ(items.front().sort_text, "0000");
  EXPECT_EQ(items.back().sort_text, "0079");
}

TEST(SqlCompletion, ItemKindsAndDetails) {
  Fixture f;
  f.session->cache_catalog("shop", catalog_of("shop", {"users", "orders"}));
  // The column and alias cases have their FROM after the cursor, so they pass only if the text on
  // both sides of the cursor is read.
  const struct {
    const char* name;
    const char* text;
    const char* label;
    ItemKind kind;
  } cases[] = {
      {"table after FROM", "SELECT * FROM us|", "users", ItemKind::Struct},
      {"database after FROM", "SELECT * FROM arch|", "archive", ItemKind::Module},
      {"column of a named table", "SELECT users_n| FROM users", "users_name", ItemKind::Field},
      {"alias of the statement", "SELECT u| FROM users u", "u", ItemKind::Variable},
      {"keyword", "SELE|", "SELECT", ItemKind::Keyword},
      {"function with its detail", "SELECT coales|", "COALESCE", ItemKind::Function},
  };
  for (const auto& c : cases) {
    const auto items = at(f.provider, c.text);
    const CompletionItem* item = find(items, c.label);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->kind, c.kind) << c.name;
    // The detail is optional, and a present one must have text; an item without a detail leaves it
    // unset rather than empty.
    if (item->detail) {
      EXPECT_FALSE(item->detail->empty()) << c.name << ": an empty detail is none";
    }
  }
  EXPECT_EQ(find(at(f.provider, "SELECT coales|"), "COALESCE")->detail, std::optional<std::string>("null"));
  // A database item inserts its name with the dot that completes inside it.
  const auto items = at(f.provider, "SELECT * FROM arch|");
  EXPECT_EQ(find(items, "archive")->edit.new_text, "archive.");
  // None of the texts above yields a join item, so its kind is checked on the mapping directly.
  EXPECT_EQ(item_kind(tavix_core::complete::CompletionKind::Join), ItemKind::Snippet);
}

TEST(SqlCompletion, ReplaceRangeCoversTheWholeWordAndFilterIsTheTypedPart) {
  Fixture f;
  f.session->cache_catalog("shop", catalog_of("shop", {"users"}));
  // Positions are line and character, both from 0. "SELECT * FROM " has 14 characters, so the word
  // starts at 14; with the cursor after "us" in "users" the range still runs to 19, so accepting
  // replaces the whole word and leaves no "ers" behind. In the last case the word starts at byte
  // 25 but at unit 22.
  const struct {
    const char* name;
    const char* text;
    Position start, end;
    const char* filter;
  } cases[] = {
      {"cursor at the word's end", "SELECT * FROM us|", {0, 14}, {0, 16}, "us"},
      {"cursor inside the word reaches its end", "SELECT * FROM us|ers", {0, 14}, {0, 19}, "us"},
      {"second line after CRLF", "SELECT 1;\r\nSELECT * FROM us|", {1, 14}, {1, 16}, "us"},
      // é is one unit, 😀 two; characters count UTF-16 units.
      {"non-ASCII before the word", "SELECT 'é😀' , x FROM us|", {0, 22}, {0, 24}, "us"},
  };
  for (const auto& c : cases) {
    const auto items = at(f.provider, c.text);
    const CompletionItem* item = find(items, "users");
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->edit.start, c.start) << c.name;
    EXPECT_EQ(item->edit.end, c.end) << c.name;
    // The filter is the same on all the items, not just on the matching one, and holds only what
    // stands before the cursor.
    for (const auto& i : items) EXPECT_EQ(i.filter_text, c.filter) << c.name;
  }
}

TEST(SqlCompletion, ReadsTheCachedCatalogOfTheTabsCurrentDatabase) {
  Fixture f;
  const std::string text = "SELECT * FROM ";
  // Not cached yet: no tables, but the engine still answers.
  auto before = f.provider.completions(text, text.size());
  // Database names come from the shared list and not from the catalog, which is why archive is
  // offered while users is still unknown.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(find(before, "users"), nullptr);
  EXPECT_NE(find(before, "archive"), nullptr);

  f.session->cache_catalog("shop", catalog_of("shop", {"users"}));
  EXPECT_NE(find(f.provider.completions(text, text.size()), "users"), nullptr);

  // The tab switches database through the shared cell; "Shop" is not "shop".
  *f.database = "Shop";
  EXPECT_EQ(find(f.provider.completions(text, text.size()), "users"), nullptr);

  // No current database: the catalog cached under the empty name, if any.
  f.database->clear();
  EXPECT_EQ(find(f.provider.completions(text, text.size()), "users"), nullptr);
  f.session->cache_catalog("", catalog_of("", {"loose"}));
  EXPECT_NE(find(f.provider.completions(text, text.size()), "loose"), nullptr);

  // The list of databases is read at each request too.
  f.databases->push_back("reports");
  EXPECT_NE(find(f.provider.completions(text, text.size()), "reports"), nullptr);
}

TEST(SqlCompletion, WithoutASessionCompletesKeywords) {
  // All three pointers are null here, so the provider must cope without a session, a current
  // database or a list of databases.
  SqlCompletion provider(nullptr, nullptr, nullptr);
  EXPECT_NE(find(at(provider, "SEL|"), "SELECT"), nullptr);
}

TEST(SqlCompletion, TriggerCharacters) {
  // The last character of the inserted text decides: a letter or digit of any script, a dot, an
  // underscore or a backtick opens the popup. An emoji is a valid character but none of these, and
  // a text that ends in an incomplete UTF-8 sequence does not open it even after a letter.
  const struct {
    const char* name;
    std::string inserted;
    bool opens;
  } cases[] = {
      {"latin letter", "a", true},
      {"digit", "7", true},
      {"dot", ".", true},
      {"underscore", "_", true},
      {"backtick", "`", true},
      {"cyrillic letter", "ж", true},
      {"han character", "表", true},
      {"arabic-indic digit", "٣", true},
      {"pasted text ending in a letter", "FROM u", true},
      {"space", " ", false},
      {"comma", ",", false},
      {"open parenthesis", "(", false},
      {"close parenthesis", ")", false},
      {"single quote", "'", false},
      {"double quote", "\"", false},
      {"line feed", "\n", false},
      {"emoji", "😀", false},
      {"empty insertion", "", false},
      {"broken byte", "a\xC3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlCompletion::is_completion_trigger(0, c.inserted), c.opens) << c.name;
}

TEST(SqlCompletion, PositionsAndLineBytesRoundTrip) {
  // Holds the three kinds of line break: CRLF, a lone CR and a lone LF, each counted as one. The
  // second line starts at byte 4; é takes bytes 5 and 6 and the emoji 7 to 10, so d at byte 11 is
  // character 4: one unit each for c and é, two for the emoji.
  const std::string text = "ab\r\ncé😀d\rx\ny";
  const std::vector<std::size_t> offsets = {0, 2, 4, 5, 7, 11, 12, 13, 14, 15, 99};
  const std::vector<Position> want = {{0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 4},
                                      {1, 5}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};
  EXPECT_EQ(positions_of(text, offsets), want);
  // The way back from characters to bytes within one line: character 4 is the d at byte 7. A
  // character past the end gives the length of the line, 8 here and 0 for an empty line.
  const struct {
    std::string_view line;
    std::uint32_t character;
    std::size_t byte;
  } back[] = {
      {"cé😀d", 0, 0}, {"cé😀d", 1, 1}, {"cé😀d", 2, 3}, {"cé😀d", 4, 7}, {"cé😀d", 5, 8}, {"cé😀d", 40, 8}, {"", 3, 0},
  };
  for (const auto& b : back) EXPECT_EQ(byte_in_line(b.line, b.character), b.byte) << b.line << " " << b.character;
}

// The label carries the index, so an accepted item shows by itself which row was current.
std::vector<CompletionItem> numbered(std::size_t n) {
  std::vector<CompletionItem> items(n);
  for (std::size_t i = 0; i < n; ++i) items[i].label = fmt::format("item{}", i);
  return items;
}

TEST(CompletionMenu, KeysMoveWithinTheListAndAcceptGivesTheCurrentItem) {
  using K = CompletionMenu::Key;
  // A page is 8 rows unless set otherwise. On 10 items two pages down go 0, 8, 9, stopping at the
  // last. Down twice and a page up would give 2 - 8, which must end at 0 and not wrap below it.
  // The last case goes 8, 16, 17 and back to 9.
  const struct {
    const char* name;
    std::size_t items;
    std::vector<K> keys;
    std::size_t current;
  } moves[] = {
      {"down twice", 20, {K::Down, K::Down}, 2},
      {"up at the top stays", 20, {K::Up}, 0},
      {"down at the bottom stays", 3, {K::Down, K::Down, K::Down, K::Down}, 2},
      {"page down moves a page", 20, {K::PageDown}, 8},
      {"page down stops at the last", 10, {K::PageDown, K::PageDown}, 9},
      {"page up from inside the first page goes to the top", 20, {K::Down, K::Down, K::PageUp}, 0},
      {"page up moves a page", 20, {K::PageDown, K::PageDown, K::Down, K::PageUp}, 9},
  };
  for (const auto& m : moves) {
    CompletionMenu menu;
    menu.show(numbered(m.items));
    // Moving keys return no item and leave the menu open; a returned item is the caller's sign to
    // insert it.
    for (K k : m.keys) EXPECT_FALSE(menu.key(k)) << m.name;
    EXPECT_TRUE(menu.open()) << m.name;
    EXPECT_EQ(menu.current(), m.current) << m.name;
    auto accepted = menu.key(K::Accept);
    ASSERT_TRUE(accepted) << m.name;
    EXPECT_EQ(accepted->label, fmt::format("item{}", m.current)) << m.name;
    EXPECT_FALSE(menu.open()) << m.name;
  }
}

TEST(CompletionMenu, OpensOnItemsAndClosesOnEscapeOrAChoice) {
  CompletionMenu menu;
  // An empty list does not open the popup, and Accept then has no item to give.
  menu.show({});
  EXPECT_FALSE(menu.open());
  EXPECT_FALSE(menu.key(CompletionMenu::Key::Accept));

  menu.show(numbered(5));
  menu.key(CompletionMenu::Key::Down);
  // Shown over a menu that is still open with its second row current, as happens when the list is
  // refreshed during typing.
  menu.show(numbered(4));
  EXPECT_EQ(menu.current(), 0U) << "a new list starts at its first item";
  EXPECT_FALSE(menu.key(CompletionMenu::Key::Close));
  EXPECT_FALSE(menu.open());

  menu.show(numbered(5));
  // Five items have the indexes 0 to 4, so 5 is refused; unlike a valid choice, this keeps the
  // menu open.
  EXPECT_FALSE(menu.choose(5));
  EXPECT_TRUE(menu.open());
  auto chosen = menu.choose(3);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->label, "item3");
  EXPECT_FALSE(menu.open());

  menu.show(numbered(20));
  // Takes effect on a menu that is already shown: the next page down moves 5 rows instead of 8.
  menu.set_page_rows(5);
  menu.key(CompletionMenu::Key::PageDown);
  EXPECT_EQ(menu.current(), 5U);
}

}  // namespace
}  // namespace tavix::query::model
