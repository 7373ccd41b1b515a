#pragma once
// A workspace over a temporary home and an in-memory secret store, and
// connections added without a server.

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <string>

#include "tavix/config_store/connection_store.hpp"
#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"
#include "workspace/workspace.hpp"

namespace workspace_test {

inline std::shared_ptr<tavix_core::config::ConnectionStore> temp_store(const tavix_test::TempHome& home) {
  return tavix_core::config::ConnectionStore::open_at(home.path() / "connections.json",
                                                      tavix_core::memory_secret_store());
}

/// A workspace over the home's store, without developer hooks (see dev_support.hpp).
inline tavix::app::WorkspaceOptions options(const tavix_test::TempHome& home) {
  tavix::app::WorkspaceOptions o;
  o.store = temp_store(home);
  o.dev_start = false;
  return o;
}

/// Runs the pending syncs.
inline void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

/// A connection without a session (the tabs' consoles are not opened).
inline tavix::app::Conn offline_conn(
    const std::string& name, tavix_core::config::Environment environment = tavix_core::config::Environment::Local) {
  tavix::app::Conn c;
  c.profile.name = name;
  c.profile.environment = environment;
  c.current_database = "app";
  return c;
}

}  // namespace workspace_test
