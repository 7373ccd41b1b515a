#pragma once
// Editor commands of a query tab that only rewrite its text (toggle comment,
// format), the splitter's drag rule and the cache behind the statement box.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tavix/config/connection_config.hpp"

namespace tavix::query::model {

/// A new editor text with its collapsed cursor.
struct TextEdit {
  std::string text;
  std::size_t cursor = 0;
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

/// Line comments ("-- ") on the lines of [from, to) (the cursor's line when
/// empty): added when some non-blank line lacks one, else removed.
TextEdit toggle_comment(std::string_view text, std::size_t from, std::size_t to, std::size_t cursor);

/// The text with the selection [from, to) formatted, or all of it when the
/// selection is empty.
std::string format_text(std::string_view text, std::size_t from, std::size_t to, tavix_core::Driver dialect);

/// The editor's share of the body after a drag of `dy` pixels over a body
/// `height` high, from `from_split`; kept within 0.12..0.85.
float drag_split(float from_split, float dy, float height);

/// Where the statement at the cursor starts and ends, by lines; recomputed
/// only for a new text revision or cursor.
struct StatementBox {
  bool valid = false;
  std::size_t first_line = 0, last_line = 0;
  std::size_t first_line_start = 0, last_line_start = 0;
  std::size_t cursor_line = 0, cursor_line_start = 0;
  std::uint64_t revision = 0;
  std::size_t cursor = 0;
  bool origin_known = false;
  float origin_x = 0, origin_y = 0;
  tavix_core::Driver dialect = tavix_core::Driver::Mysql;
  /// Finder runs so far (the cache is current when this does not move).
  std::uint64_t computed = 0;

  /// The line of a byte offset of the text (counted in the text unless given).
  using LineOf = std::function<std::size_t(std::size_t)>;
  /// Brings the cache to `revision` and `cursor`; `text` is read only when
  /// it must recompute, and need stay valid only during the call. Texts over
  /// 2,000,000 bytes have no box. Returns valid.
  bool update(std::uint64_t revision, std::size_t cursor, const std::function<std::string_view()>& text,
              const LineOf& line_of = {});
};

}  // namespace tavix::query::model
