/*
 * Turns library preferences into JSON text and back, and keeps one copy in memory that is read
 * from library.json on first use. Reading goes from the file through read_prefs into the cache,
 * with defaults standing in for rejected text. Writing goes through prefs_text and a merge with
 * what is on disk. The width is stored as given and only clamped where it is drawn.
 */
#include "saved/library_prefs.hpp"

#include <cmath>
#include <fstream>

#include "app/env.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/json/fields.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/saved/merge_write.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::saved::library {

namespace json = tavix_core::json;

namespace {

std::filesystem::path file() { return tavix_core::config::data_dir() / "library.json"; }

}  // namespace

float drawn_width(float width) {
  // The negated comparison also catches NaN, which compares false with everything and so becomes
  // kMinWidth.
  if (!(width >= kMinWidth)) return kMinWidth;
  return width > kMaxWidth ? kMaxWidth : width;
}

int fitted_width(float width, int tab_width) {
  const int room = tab_width - kMinTabWidth;
  const int drawn = static_cast<int>(drawn_width(width));
  // In a tab 800 wide the room is 340, so a width of 400 is cut to 340; at 699 the room is 239 and
  // the panel gets 0.
  if (room < static_cast<int>(kMinWidth)) return 0;
  return drawn < room ? drawn : room;
}

std::string prefs_text(const Prefs& p) {
  json::Writer w(2);
  w.begin_object();
  w.key("open").boolean(p.open);
  w.key("seg").string(p.seg);
  w.key("width").value(json::Value(p.width));
  w.key("scope").string(p.scope);
  w.key("saved_all").boolean(p.saved_all);
  w.end_object();
  return w.take();
}

tavix_core::Result<Prefs> read_prefs(std::string_view text) {
  TAVIX_TRY_ASSIGN(root, json::parse(text));
  TAVIX_TRY_ASSIGN(f, json::Fields::of(root, "a library object"));
  Prefs p;
  TAVIX_TRY_ASSIGN(open, f.boolean("open", p.open));
  TAVIX_TRY_ASSIGN(seg, f.string("seg", p.seg));
  TAVIX_TRY_ASSIGN(width, f.number("width", p.width));
  TAVIX_TRY_ASSIGN(scope, f.string("scope", p.scope));
  TAVIX_TRY_ASSIGN(saved_all, f.boolean("saved_all", p.saved_all));
  p.open = open;
  p.seg = std::move(seg);
  p.width = static_cast<float>(width);
  p.scope = std::move(scope);
  p.saved_all = saved_all;
  return p;
}

Prefs loaded_prefs(std::optional<std::string_view> text, std::optional<std::string_view> dev_library) {
  Prefs p;
  if (text)
    if (auto read = read_prefs(*text)) p = std::move(read).value();
  if (dev_library) {
    p.open = true;
    if (*dev_library == "history" || *dev_library == "saved") p.seg = std::string(*dev_library);
  }
  return p;
}

Prefs PrefsCache::current() {
  if (!prefs_) {
    std::optional<std::string> text;
    // Runs before the first read.
    tavix_core::saved::remove_stale_temporaries_once(file());
    if (auto bytes = tavix_core::saved::read_data_text(file()))
      if (tavix_core::chars::is_valid_utf8(*bytes)) text = std::move(bytes);
    const auto view = text ? std::optional<std::string_view>(*text) : std::nullopt;
    // The noted text leaves out the environment override, so the merge compares against the file's
    // preferences and not the forced ones.
    tavix_core::saved::note_seen(file(), prefs_text(loaded_prefs(view, std::nullopt)));
    auto dev = app::dev_env("TAVIX_DEV_LIBRARY");
    prefs_ = loaded_prefs(view, dev ? std::optional<std::string_view>(*dev) : std::nullopt);
  }
  return *prefs_;
}

void PrefsCache::store(Prefs next) {
  // Another instance's change since this one read the file stays.
  (void)tavix_core::saved::write_json_merged(file(), prefs_text(next), [](std::string_view merged) {
    // Merged text that read_prefs rejects yields no value; accepted text is rewritten with only
    // the five known keys.
    auto read = read_prefs(merged);
    return read ? std::optional<std::string>(prefs_text(*read)) : std::nullopt;
  });
  prefs_ = std::move(next);
}

}  // namespace tavix::saved::library
