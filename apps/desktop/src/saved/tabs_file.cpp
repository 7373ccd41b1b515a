/*
 * Converts open query tabs to and from the JSON text of a restore file, and merges the tabs of
 * several running instances into one such text. A tab's fragment is the unit of work: it is cut
 * out of a one-tab file, joined again between a fixed head and tail, and compared as text to tell
 * whose tab it is. This holds only while the writer's layout and the head and tail constants agree
 * byte for byte. Reading is the reverse path, and a caret read from a file still has to pass
 * through restored_caret.
 */
#include "saved/tabs_file.hpp"

#include <algorithm>
#include <map>
#include <span>

#include "tavix/config/data_dir.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::saved::tabs {

namespace json = tavix_core::json;
using tavix_core::Result;

namespace {

// These must match what file_text writes around the tab objects for version 1 with an indent of 2.
// tab_fragment cuts by their lengths alone, 30 bytes in front and 6 behind, so a changed key,
// indent or version there needs the same change here.
constexpr std::string_view kHead = "{\n  \"version\": 1,\n  \"tabs\": [\n";
constexpr std::string_view kTail = "\n  ]\n}";

std::string file_text(std::uint32_t version, std::span<const TabSnapshot> tabs) {
  // Only a guess to avoid regrowth, with an eighth of the SQL added for escapes: one tab with 800
  // bytes of SQL and a 10-byte title reserves 48 + 128 + 800 + 100 + 10 = 1086 bytes. A low guess
  // costs time, not correctness.
  std::size_t estimate = 48;
  for (const auto& t : tabs) estimate += 128 + t.sql.size() + t.sql.size() / 8 + t.title.size();
  json::Writer w(2);
  w.reserve(estimate);
  w.begin_object();
  w.key("version").uint(version);
  w.key("tabs").begin_array();
  for (const auto& t : tabs) {
    w.begin_object();
    w.key("title").string(t.title);
    w.key("sql").string(t.sql);
    w.key("cursor").uint(t.cursor);
    w.key("database").string(t.database);
    w.key("saved_id").optional_string(t.saved_id);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace

std::string tabs_file_text(const TabsFile& file) { return file_text(file.version, file.tabs); }

// The writer lays each object out the same wherever it stands in the list,
// so the autosave keeps one object's text per tab and only joins them.
std::string tab_fragment(const TabSnapshot& tab) {
  std::string one = file_text(1, std::span<const TabSnapshot>(&tab, 1));
  one.resize(one.size() - kTail.size());
  one.erase(0, kHead.size());
  return one;
}

std::vector<std::string_view> pieces_of_fragments(const std::vector<const std::string*>& fragments) {
  // Static because the returned view must outlive the call. The empty list needs its own text, as
  // head and tail joined directly would leave a blank line between the brackets.
  static const std::string kEmpty = file_text(1, {});
  if (fragments.empty()) return {kEmpty};
  std::vector<std::string_view> out;
  out.reserve(2 * fragments.size() + 1);
  out.push_back(kHead);
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    if (i) out.push_back(",\n");
    out.push_back(*fragments[i]);
  }
  out.push_back(kTail);
  return out;
}

std::string file_of_fragments(const std::vector<const std::string*>& fragments) {
  const std::vector<std::string_view> pieces = pieces_of_fragments(fragments);
  std::size_t size = 0;
  for (const auto p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (const auto p : pieces) out += p;
  return out;
}

std::string merged_tabs_text(const std::vector<const std::string*>& mine, const std::optional<std::string>& base,
                             const std::optional<std::string>& on_disk) {
  if (!on_disk || on_disk == base) return file_of_fragments(mine);
  auto theirs = read_tabs_file(*on_disk);
  if (!theirs) return file_of_fragments(mine);
  // Each tab counted as often as it stands: those this process held when it
  // last wrote, or holds now, are its own to keep or close.
  std::map<std::string, std::size_t, std::less<>> known, now;
  if (base)
    if (auto was = read_tabs_file(*base))
      for (const auto& t : was->tabs) ++known[tab_fragment(t)];
  for (const auto* f : mine) ++now[*f];
  // The larger count is taken, not the sum, because a tab still open stands in both lists. If base
  // holds A twice, mine once and the disk three times, known[A] is 2: two copies on disk are used
  // up as this process's own and the third is kept as another instance's.
  for (const auto& [f, n] : now) known[f] = std::max(known[f], n);
  std::vector<std::string> others;
  for (const auto& t : theirs->tabs) {
    std::string f = tab_fragment(t);
    auto it = known.find(f);
    if (it != known.end() && it->second > 0)
      --it->second;
    else
      others.push_back(std::move(f));
  }
  std::vector<const std::string*> all = mine;
  // Pointers are taken only now that others is complete, since growing the vector earlier would
  // have moved the strings.
  for (const auto& f : others) all.push_back(&f);
  return file_of_fragments(all);
}

// The first failing step returns its error, so no partial list of tabs comes out. The version is
// kept but not checked against 1, and the cursor is not compared with the SQL's length here.
Result<TabsFile> read_tabs_file(std::string_view text) {
  TAVIX_TRY_ASSIGN(root, json::parse(text));
  TAVIX_TRY_ASSIGN(f, json::Fields::of(root, "a tabs object"));
  TabsFile file;
  TAVIX_TRY_ASSIGN(version, f.uint("version", 0, std::numeric_limits<std::uint32_t>::max()));
  file.version = static_cast<std::uint32_t>(version);
  if (f.find("tabs")) {
    TAVIX_TRY_ASSIGN(list, f.array("tabs"));
    for (const auto& v : *list) {
      TAVIX_TRY_ASSIGN(t, json::Fields::of(v, "a tab object"));
      TabSnapshot s;
      TAVIX_TRY_ASSIGN(title, t.string("title", ""));
      TAVIX_TRY_ASSIGN(sql, t.string("sql", ""));
      TAVIX_TRY_ASSIGN(cursor, t.uint("cursor", 0));
      TAVIX_TRY_ASSIGN(database, t.string("database", ""));
      TAVIX_TRY_ASSIGN(saved_id, t.optional_string("saved_id"));
      s.title = std::move(title);
      s.sql = std::move(sql);
      s.cursor = cursor;
      s.database = std::move(database);
      s.saved_id = std::move(saved_id);
      file.tabs.push_back(std::move(s));
    }
  }
  return file;
}

// Works by code point, not by byte, so a multi-byte character gives a single "_": "a/é" becomes
// "a__.json". Kept characters are all ASCII, which makes the cast to char lossless.
std::string file_name(std::string_view key) {
  std::string out;
  std::size_t i = 0;
  while (i < key.size()) {
    const char32_t cp = tavix_core::chars::next_code_point(key, i);
    const bool keep = cp == '-' || (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    out += keep ? static_cast<char>(cp) : '_';
  }
  return out + ".json";
}

std::filesystem::path path(std::string_view key) { return tavix_core::config::data_dir() / "tabs" / file_name(key); }

std::optional<std::size_t> restored_caret(std::string_view sql, std::uint64_t cursor) {
  const std::size_t p = cursor < sql.size() ? static_cast<std::size_t>(cursor) : sql.size();
  // Both ends of the text are always valid and are tested before sql[p] is read. Elsewhere a byte
  // of the form 10xxxxxx continues a UTF-8 character: in "é" (2 bytes) cursor 1 gives none, while
  // cursor 9 is clamped to 2.
  if (p == 0 || p == sql.size() || (static_cast<unsigned char>(sql[p]) & 0xC0) != 0x80) return p;
  return std::nullopt;
}

}  // namespace tavix::saved::tabs
