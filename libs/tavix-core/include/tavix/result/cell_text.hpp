#pragma once
// Turning a cell's bytes into text: one shortened line for painting, the
// whole value, hexadecimal; plus the numeric reading used for sorting.
// Pure functions, any thread. NULL cells are the caller's business.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tavix/text/utf8.hpp"

namespace tavix_core {

/// The text of a cell for display on one line, at most `limit` characters
/// plus "…" when characters were left out. Binary (8) and geometry (11) that
/// are not UTF-8 show as hex of the first 16 bytes ("0x…… (20 B)"); bit (9)
/// values of up to 8 bytes show as a decimal number; otherwise tabs become
/// spaces, line feeds "⏎", carriage returns vanish, and invalid UTF-8 shows
/// as U+FFFD. `kind` may be kKindPlain. Cost: linear in the shown part.
std::string display_cell(std::string_view bytes, std::uint8_t kind, std::size_t limit);

/// A bit value of up to 8 bytes read as one unsigned big-endian number, in
/// decimal ("0" for no bytes); none for a longer value.
std::optional<std::string> bit_decimal(std::string_view bytes);

/// "0x" and two upper-case hex digits per byte ("0x01AB"); "0x" for no bytes.
std::string hex(std::string_view bytes);

/// Appends a cell's whole value: binary (8) and geometry (11) that are not
/// UTF-8 as hex(), bit (9) values of up to 8 bytes as a decimal number,
/// otherwise the bytes as UTF-8 with U+FFFD replacements. Valid text is
/// copied once, without a temporary.
void append_full_text(std::string& out, std::string_view bytes, std::uint8_t kind);

/// True when the bytes are well-formed UTF-8 (from the text module).
using chars::is_valid_utf8;

/// The bytes as UTF-8, each ill-formed sequence (maximal subpart) replaced by
/// U+FFFD (from the text module; the default mode is the one cells use).
using chars::utf8_lossy;

/// Text of a cell: borrowed from the result set when its bytes are valid
/// UTF-8 (valid while the read lock that produced it is held), else an owned
/// copy with U+FFFD replacements.
class CellText {
 public:
  explicit CellText(std::string_view bytes);
  std::string_view view() const;
  operator std::string_view() const { return view(); }  // NOLINT: text by design
  bool borrowed() const { return text_.index() == 0; }
  std::string str() const { return std::string(view()); }

 private:
  std::variant<std::string_view, std::string> text_;
};

/// The cell read as a 64-bit float, as numeric columns sort: optional sign,
/// digits with optional fraction and exponent, or inf, infinity, nan in any
/// case; no surrounding blanks. Values past the range give ±inf (or ±0).
std::optional<double> numeric_key(std::string_view bytes);

}  // namespace tavix_core
