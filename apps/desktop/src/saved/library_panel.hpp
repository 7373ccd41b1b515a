#pragma once
// The library side panel of a query tab: a History/Saved header over the
// body of the current segment, its 400 ms poll, and the resizable side
// container the tab shows it in, and the library state of the workspace. The
// preferences are shared by every panel; each panel keeps its own search
// texts, collapsed folders and selection.

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "saved/library_prefs.hpp"
#include "saved/tab_ref.hpp"
#include "tavix/history/history.hpp"
#include "tavix/saved/saved_query.hpp"

namespace tavix::ui {
class Loop;
}
namespace tavix_core::saved {
class SavedStore;
}
namespace tavix::query {
class QueryTabView;
}

namespace tavix::saved {
class Saved;
}

namespace tavix::saved::library {

class HistoryList;
class LibrarySide;
class SavedList;

class LibraryPanel : public QWidget {
  Q_OBJECT
 public:
  /// The saved side outlives the panel.
  LibraryPanel(Saved& saved, std::shared_ptr<TabRef> tab, QWidget* parent = nullptr);
  ~LibraryPanel() override;

  std::string conn_id;
  std::string conn_name;
  std::optional<std::string> selected;
  std::shared_ptr<TabRef> tab;
  std::uint64_t tab_id = 0;
  QLineEdit* history_search = nullptr;
  QLineEdit* saved_search = nullptr;
  std::shared_ptr<tavix_core::saved::SavedStore> store;
  std::set<std::string> collapsed;
  std::uint64_t seen_history_rev = 0;
  std::uint64_t seen_saved_rev = 0;

  /// Rebuilds the header's selection and the current segment's body.
  void render();
  void focus_search();
  /// One poll step: redraws when the history or the store moved while the
  /// library is shown.
  void poll();
  /// How many times the panel was drawn.
  std::size_t renders() const { return renders_; }
  Saved& saved() const { return saved_; }

  // The History segment.
  std::vector<tavix_core::history::HistoryEntry> history_entries() const;
  void history_menu(QMenu& menu, const tavix_core::history::HistoryEntry& entry);
  HistoryList* history_list() const { return list_; }

  // SQL into the tab.
  void open_here(const std::string& saved_id);
  void replace_editor(const std::string& sql);
  void insert_at_cursor(const std::string& sql);

  // The Saved segment.
  SavedList* saved_list() const { return saved_list_; }
  /// Moves the query into the folder ("" top level), opens the folder, redraws.
  void move_to(const std::string& id, const std::string& folder);
  void query_menu(QMenu& menu, const tavix_core::saved::SavedQuery& query, const std::vector<std::string>& folders);
  void folder_menu(QMenu& menu, const std::string& path);
  /// Writes `SavedStore::export_bundle` of the ids to a file the user picks.
  void export_queries(std::optional<std::vector<std::string>> ids, const std::string& suggested);
  /// Imports the file the user picks.
  void import_file();
  /// Deletes a query after asking; nothing when it is gone. Returns the alert.
  QWidget* delete_query(const std::string& id);

 private:
  QWidget* render_history();
  QWidget* render_saved();
  void refresh_saved();

  Saved& saved_;
  QWidget* body_ = nullptr;
  HistoryList* list_ = nullptr;
  SavedList* saved_list_ = nullptr;
  std::unique_ptr<ui::Loop> poll_;
  std::size_t renders_ = 0;
};

/// The library of one workspace: its preferences, the history it lists and
/// the side container of each query tab. UI thread.
class Library {
 public:
  /// A null history is the shared one.
  Library(Saved& saved, std::shared_ptr<tavix_core::history::History> history = nullptr);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  PrefsCache prefs;

  /// The history the panels list.
  std::shared_ptr<tavix_core::history::History> history() const;

  /// Gives the tab its side container (hidden while the library is).
  void attach_side(query::QueryTabView* tab);
  /// The tab's panel, created when it has none; null for a tab without a
  /// side container.
  LibraryPanel* ensure(std::uint64_t tab_id);
  /// Shows or hides the library in every tab; showing focuses the tab's search.
  void toggle(std::uint64_t tab_id);
  /// Brings every tab's side container up to the preferences.
  void sync_sides();

 private:
  Saved& saved_;
  std::shared_ptr<tavix_core::history::History> history_;
  std::map<std::uint64_t, QPointer<LibrarySide>> sides_;
};

/// The header block of a segment body: a column with 8 px sides and bottom.
QWidget* segment_head(QWidget* view);

/// The one-line footer of a segment body.
QWidget* footer(const std::string& text, QWidget* parent);
/// The block a segment shows instead of an empty list.
QWidget* empty_state(std::string_view icon, const std::string& text, QWidget* parent);

}  // namespace tavix::saved::library
