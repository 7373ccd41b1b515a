/*
 * Loads and stores the remembered folder as a small JSON file, with the text conversion kept apart
 * from the file access. Reading falls back to empty preferences at every step, so callers need no
 * error path.
 */
#include "backup/model/prefs.hpp"

#include <fstream>

#include "tavix/config/data_dir.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::backup {

namespace json = tavix_core::json;

std::filesystem::path prefs_path() { return tavix_core::config::data_dir() / "backup-ui.json"; }

UiPrefs parse_prefs(std::string_view text) {
  auto v = json::parse(text);
  if (!v || !v->is_object()) return {};
  const json::Value* folder = v->as_object().find("folder");
  if (!folder || !folder->is_string()) return {};
  return {std::filesystem::path(folder->as_string())};
}

std::optional<std::string> prefs_text(const UiPrefs& prefs) {
  if (!prefs.folder) return std::string("{\n  \"folder\": null\n}");
  const std::string& native = prefs.folder->native();
  // JSON text must be valid UTF-8, while a native path may hold other bytes. Giving no text makes
  // save_prefs() leave the stored file as it was.
  if (!tavix_core::chars::is_valid_utf8(native)) return std::nullopt;
  return "{\n  \"folder\": " + json::quote(native) + "\n}";
}

UiPrefs load_prefs() {
  tavix_core::saved::remove_stale_temporaries_once(prefs_path());
  auto text = tavix_core::saved::read_data_text(prefs_path());
  if (!text) return {};
  return parse_prefs(*text);
}

void save_prefs(const UiPrefs& prefs) {
  // The result is discarded on purpose: saving is best effort.
  if (auto text = prefs_text(prefs)) (void)tavix_core::saved::write_atomic(prefs_path(), *text);
}

}  // namespace tavix::backup
