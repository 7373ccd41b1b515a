/*
 * Decides what the Save Query dialog shows and turns its inputs into a stored query. The
 * constructor looks up the query linked to the tab; the label functions and initial() word the
 * dialog from that lookup and the request. On saving, commit() calls record() to build the
 * SavedQuery, stores it, and then updates the link and the tab.
 */
#include "saved/save_form.hpp"

#include <fmt/format.h>

#include "saved/library_text.hpp"
#include "saved/links.hpp"
#include "tavix/platform/texts.hpp"
#include "tavix/saved/folder_path.hpp"
#include "tavix/saved/saved_store.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/params.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::saved {

namespace chars = tavix_core::chars;
using tavix_core::saved::SavedQuery;

namespace {

constexpr std::size_t kNameChars = 40;

std::string trimmed(std::string_view text) { return std::string(chars::trim_white_space(text)); }

}  // namespace

// A line feed at the very end adds no empty line: "a\r\nb\n" gives "a" and "b". Empty text still
// gives one empty line, which is why the loop also runs when `at` equals the size.
std::vector<std::string> preview_lines(const std::string& sql, std::size_t count) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (out.size() < count && at <= sql.size()) {
    std::size_t end = sql.find('\n', at);
    const bool last = end == std::string::npos;
    if (last) end = sql.size();
    std::string_view line(sql.data() + at, end - at);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (last && line.empty() && !out.empty()) break;
    out.emplace_back(line);
    if (last) break;
    at = end + 1;
  }
  return out;
}

std::optional<std::string> param_note(const std::string& sql) {
  const auto names = tavix_core::sql::params_in(tavix_core::sql::mask_literals(sql));
  if (names.empty()) return std::nullopt;
  std::string list;
  for (const auto& n : names) {
    if (!list.empty()) list += ", ";
    list += ":" + n;
  }
  return fmt::format("Asks for {} each time it runs.", list);
}

// Keeps the order it is given, so parents must come before their children for the indent to read
// as a tree. "a/b" is labelled "   b" while its path stays "a/b".
std::vector<FolderItem> folder_menu(const std::vector<std::string>& folders) {
  // The empty path is a real choice, the top level; a line that can't be chosen has no path at
  // all.
  std::vector<FolderItem> out{{"Top level", std::string()}};
  if (folders.empty()) {
    out.push_back({"No folders yet: type a new path", std::nullopt});
    return out;
  }
  for (const auto& f : folders) {
    const auto depth = static_cast<std::size_t>(std::count(f.begin(), f.end(), '/'));
    const auto slash = f.rfind('/');
    std::string label;
    for (std::size_t i = 0; i < depth; ++i) label += "   ";
    label += slash == std::string::npos ? f : f.substr(slash + 1);
    out.push_back({std::move(label), f});
  }
  return out;
}

std::string name_from_sql(const std::string& sql) { return library::one_line(sql, kNameChars); }

// `existing_` is the form's own copy, taken after `store_` is set. The two flags start from that
// copy and stay false for a new query.
SaveForm::SaveForm(SaveRequest request, Links& links)
    : request_(std::move(request)), links_(&links), store_(links.store()) {
  if (request_.tab) {
    auto it = links.tab_links().find(request_.tab->id());
    if (it != links.tab_links().end()) existing_ = store_->get(it->second);
  }
  if (existing_) {
    scope_connection = existing_->connection_id.has_value();
    remember_database = existing_->database.has_value();
  }
}

std::string SaveForm::title() const { return existing_ ? "Update Saved Query" : "Save Query"; }

SaveInputs SaveForm::initial() const {
  SaveInputs in;
  if (existing_) {
    in.name = existing_->name;
    in.folder = existing_->folder;
    in.description = existing_->description;
    for (const auto& t : existing_->tags) {
      if (!in.tags.empty()) in.tags += ", ";
      in.tags += t;
    }
    return in;
  }
  // A tab title such as "Query 3" is not offered as a name; the input stays blank and record()
  // takes a name from the SQL.
  if (request_.title.rfind("Query ", 0) != 0) in.name = request_.title;
  return in;
}

std::string SaveForm::scope_label() const { return fmt::format("Only {}", request_.connection_name); }

std::string SaveForm::database_label() const {
  if (request_.database.empty()) return "Remember the database (none selected)";
  return fmt::format("Open on database `{}`", request_.database);
}

std::string SaveForm::save_label() const { return updating() ? "Update" : "Save"; }

// Names the query as it was stored, not as the name input now reads.
std::string SaveForm::footer() const {
  return updating() ? fmt::format("Updates “{}”", existing_->name)
                    : std::string(tavix_core::platform::saved_here_only());
}

SavedQuery SaveForm::record(const SaveInputs& inputs) const {
  std::string name = trimmed(inputs.name);
  const std::string folder = tavix_core::saved::normalize(inputs.folder);
  // Starting from the existing copy keeps its id and whatever is not assigned below, such as the
  // favorite mark. Saving as new starts from a blank record instead.
  SavedQuery q = updating() ? *existing_ : SavedQuery::blank();
  if (name.empty()) name = name_from_sql(request_.sql);
  q.name = store_->unique_name(name, folder, q.id);
  q.folder = folder;
  q.sql = request_.sql;
  q.description = trimmed(inputs.description);
  q.tags.clear();
  std::size_t at = 0;
  // Blank pieces are dropped, repeated tags are not: "a, ,b," gives "a" and "b".
  for (;;) {
    const std::size_t comma = inputs.tags.find(',', at);
    std::string piece =
        trimmed(std::string_view(inputs.tags).substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (!piece.empty()) q.tags.push_back(std::move(piece));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // Both fields are cleared when unscoped, because an updated record still carries its earlier
  // connection.
  if (scope_connection) {
    q.connection_id = request_.connection_id;
    q.connection_name = request_.connection_name;
  } else {
    q.connection_id.reset();
    q.connection_name.reset();
  }
  // With no database selected the flag has no effect, and an update drops the database remembered
  // before.
  if (remember_database && !request_.database.empty())
    q.database = request_.database;
  else
    q.database.reset();
  return q;
}

// Stores first, since the link needs the id of the stored record; a failure returns before the
// link or tab is touched. The tab title and notification use the stored name, which may differ
// from the typed one.
std::optional<std::string> SaveForm::commit(const SaveInputs& inputs) {
  auto stored = store_->upsert(record(inputs));
  if (!stored) {
    error = stored.error().text();
    return std::nullopt;
  }
  // The link is made even if the tab has closed; its title, modified mark and redraw need it
  // alive.
  if (request_.tab) {
    links_->link(request_.tab->id(), stored->id);
    if (request_.tab->alive()) {
      request_.tab->set_title(stored->name);
      request_.tab->set_modified(false);
      request_.tab->redraw();
    }
  }
  return fmt::format("Saved “{}”{}", stored->name, stored->folder.empty() ? "" : " in " + stored->folder);
}

}  // namespace tavix::saved
