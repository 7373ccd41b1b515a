#pragma once
// The application's key bindings and the key map's event filter, installed
// once per test process, as the application does at start-up.

#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/keymap.hpp"
#include "keys/keymap_filter.hpp"

namespace tavix_test {

inline void install_app_keys() {
  static const bool installed = [] {
    tavix::keys::bind();
    tavix::keys::keymap().add(tavix::keys::app_bindings());
    tavix::keys::install_keymap_filter();
    return true;
  }();
  (void)installed;
}

}  // namespace tavix_test
