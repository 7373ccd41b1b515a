#pragma once
// Opening the join builder from a query tab and putting its SQL back there.

#include <string>

namespace tavix::query {
class QueryTabView;
}

namespace tavix::join_builder {

/// The builder for the tab's database, pre-filled from the FROM and JOIN
/// of the statement at the cursor, shown through the tab's ShowModal; its
/// SQL goes back into that tab (dropped when the tab is gone).
void open_for_tab(query::QueryTabView* tab);

/// Inserts the SQL as its own statement (see join_insertion) and, with
/// `run`, runs only its body.
void insert_into_tab(query::QueryTabView* tab, const std::string& sql, bool run);

}  // namespace tavix::join_builder
