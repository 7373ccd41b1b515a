#pragma once
// A stand-in console handle for models that only pass a console on.

#include <memory>

namespace tavix_core {
class Console;
}

namespace tavix_test {

/// A new handle each call, never to be used as a console.
inline std::shared_ptr<tavix_core::Console> fake_console() {
  auto owner = std::make_shared<int>(0);
  return std::shared_ptr<tavix_core::Console>(owner, reinterpret_cast<tavix_core::Console*>(owner.get()));
}

}  // namespace tavix_test
