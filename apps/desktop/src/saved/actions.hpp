#pragma once
// The two saved-query actions on a query tab.

namespace tavix::query {
class QueryTab;
}

namespace tavix::saved {

/// Declares the tab's "QueryTab" key context and handles SaveQuery (the Save
/// Query dialog, deferred) and ToggleLibrary (`toggle_library`) on it; the
/// first tab attached while TAVIX_DEV_SAVE is set opens the dialog once.
void attach(query::QueryTab* tab);

}  // namespace tavix::saved
