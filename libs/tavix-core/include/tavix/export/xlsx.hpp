#pragma once
// Pieces of the Excel workbook writer that callers and tests reach.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavix_core::export_ {

/// Column letters of position j from 0: A .. Z, AA .. ZZ, AAA ...
std::string col_letter(std::size_t j);

/// "&" "<" ">" and the double quote as entities; control characters other
/// than tab, line feed and carriage return, and U+FFFE and U+FFFF, dropped.
std::string xml_escape(std::string_view s);
void append_xml(std::string& out, std::string_view s);

/// Whether a cell of this kind is stored as a number: a numeric kind and a
/// decimal number text of at most 15 bytes.
bool xlsx_number(std::uint8_t kind, std::string_view text);

}  // namespace tavix_core::export_
