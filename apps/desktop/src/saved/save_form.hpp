#pragma once
// The Save Query dialog's decisions as a plain value: what it opens with,
// the texts it shows, and the commit that builds and stores the saved query.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "saved/tab_ref.hpp"
#include "tavix/saved/saved_query.hpp"

namespace tavix_core::saved {
class SavedStore;
}

namespace tavix::saved {

class Links;

/// The four inputs' texts.
struct SaveInputs {
  std::string name;
  std::string folder;
  std::string description;
  std::string tags;
  friend bool operator==(const SaveInputs&, const SaveInputs&) = default;
};

/// One line of the folder menu: its label and the path it puts in the
/// input; a disabled line has no path.
struct FolderItem {
  std::string label;
  std::optional<std::string> path;
  friend bool operator==(const FolderItem&, const FolderItem&) = default;
};

/// What the dialog is opened with (all texts by value).
struct SaveRequest {
  std::string sql;
  std::string connection_id;
  std::string connection_name;
  std::string database;
  std::string title;
  /// The tab that opened it; null from the history list.
  std::shared_ptr<TabRef> tab;
};

/// The first `count` lines of the text (line feeds end lines, a carriage
/// return before one is dropped).
std::vector<std::string> preview_lines(const std::string& sql, std::size_t count = 40);

/// "Asks for :a, :b each time it runs." for the parameters outside strings
/// and comments; none without parameters.
std::optional<std::string> param_note(const std::string& sql);

/// "Top level", then the inactive "No folders yet: type a new path" or one
/// line per folder, indented three spaces per "/".
std::vector<FolderItem> folder_menu(const std::vector<std::string>& folders);

/// A name from the SQL's words joined by single spaces, cut at 40
/// characters with "…".
std::string name_from_sql(const std::string& sql);

class SaveForm {
 public:
  /// `existing` is read through the tab's link; the links' store is the one
  /// saved to. The links outlive the form.
  SaveForm(SaveRequest request, Links& links);

  const SaveRequest& request() const { return request_; }
  const std::optional<tavix_core::saved::SavedQuery>& existing() const { return existing_; }
  tavix_core::saved::SavedStore& store() const { return *store_; }

  /// "Update Saved Query" for an existing query, else "Save Query".
  std::string title() const;
  /// The inputs' texts when the dialog opens.
  SaveInputs initial() const;
  /// "Only {connection name}".
  std::string scope_label() const;
  std::string database_label() const;
  bool database_dimmed() const { return request_.database.empty(); }
  /// "Update" while updating, else "Save".
  std::string save_label() const;
  /// "Updates “{}”" while updating, else "Saved to this Mac only".
  std::string footer() const;
  bool updating() const { return existing_ && !save_as_new; }

  /// The record the inputs describe, before the store cleans it.
  tavix_core::saved::SavedQuery record(const SaveInputs& inputs) const;
  /// Stores the record; on success links and retitles the tab and returns
  /// the notification text, on failure keeps the error and returns none.
  std::optional<std::string> commit(const SaveInputs& inputs);

  bool scope_connection = false;
  bool remember_database = false;
  bool save_as_new = false;
  std::optional<std::string> error;

 private:
  SaveRequest request_;
  Links* links_;
  std::shared_ptr<tavix_core::saved::SavedStore> store_;
  std::optional<tavix_core::saved::SavedQuery> existing_;
};

}  // namespace tavix::saved
