#pragma once
// Random identifiers for profiles and other stored records.

#include <string>

namespace tavix_core::config {

/// A new random UUID, version 4, lower-case hyphenated (36 characters), e.g.
/// "3f2b8c1e-9a4d-4f6b-8e2a-1c5d7e9f0a1b". Drawn from the system's random
/// source; any thread.
std::string random_uuid();

}  // namespace tavix_core::config
