#pragma once
// The UTF-8 helpers under their older home: they live in the text module
// (tavix/text/utf8.hpp); new code includes that header.

#include "tavix/text/utf8.hpp"

namespace tavix_core::json {

using chars::append_utf8;
using chars::is_valid_utf8;
using chars::is_white_space;
using chars::next_code_point;
using chars::trim_white_space;
using chars::utf8_sequence;

}  // namespace tavix_core::json
