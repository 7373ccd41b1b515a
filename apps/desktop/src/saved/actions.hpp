#pragma once
// The two saved-query actions on a query tab.

namespace tavix::query {
class QueryTabView;
}

namespace tavix::saved {

class Saved;

/// Declares the tab's "QueryTabView" key context and handles SaveQuery (the Save
/// Query dialog, deferred) and ToggleLibrary (`toggle_library`) on it; the
/// first tab attached while TAVIX_DEV_SAVE is set opens the dialog once. The
/// tab gets its library side and feeds its runs to the registry; the saved
/// side outlives the tab.
void attach(Saved& saved, query::QueryTabView* tab);

}  // namespace tavix::saved
