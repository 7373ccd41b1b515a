#pragma once
// Text helpers shared by the engine dialects. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavix_core::ddl::common {

// Trimming, lowering and case-blind comparison are chars::trim_white_space,
// chars::lowered and chars::iequals (tavix/text).

/// A copy with a to z raised; every other byte kept.
std::string to_upper(std::string_view text);

/// A foreign-key rule normalised: trimmed, upper case, "_" as " ", and
/// "NO ACTION" when empty ("set_null" gives "SET NULL").
std::string norm_rule(std::string_view rule);

/// The value of one quoted SQL string literal ('..', N'..', n'..' or E'..'
/// with doubled quotes inside), or none when the text is not exactly one.
std::optional<std::string> string_literal(std::string_view text);

/// After trimming and any leading signs: digits and at most one ".", at least
/// one character.
bool is_number(std::string_view text);

/// An unsigned 32-bit decimal: an optional "+" then digits, no overflow.
/// The text is trimmed first.
std::optional<std::uint32_t> parse_u32(std::string_view text);

}  // namespace tavix_core::ddl::common
