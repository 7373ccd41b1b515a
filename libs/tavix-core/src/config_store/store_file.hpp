#pragma once
// Lenient reading of a damaged store file (private to the store).

#include <string>
#include <string_view>

#include "tavix/config_store/connection_store.hpp"

namespace tavix_core::config {

/// Every profile and group of the text that can be read; the first problem
/// found goes to `first_problem` (empty when the text was fully valid).
StoreFile salvage_store_file(std::string_view text, std::string* first_problem);

}  // namespace tavix_core::config
